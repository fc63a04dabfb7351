/*
 * Builds the three backup requests and reads the backup list. Each request is a root element named
 * after the call that carries the session id; the restore request adds the chosen backup's name.
 */
#include "app/BackupRequests.hpp"

#include "wire/reply.hpp"
#include "wire/xml_writer.hpp"

namespace app {

std::string BuildBackupRequest(const Tdata& data) {
    wire::XmlElement request("RequestBackup");
    request.Add("sessionid", data.SessionId());
    return request.Serialize();
}

std::string BuildGetBackupsRequest(const Tdata& data) {
    wire::XmlElement request("GetBackups");
    request.Add("sessionid", data.SessionId());
    return request.Serialize();
}

std::string BuildRestoreRequest(const Tdata& data, const std::string& name) {
    wire::XmlElement request("RequestRestore");
    request.Add("sessionid", data.SessionId()).Add("restore", name);
    return request.Serialize();
}

void ReadBackups(pugi::xml_node reply, std::vector<BackupEntry>& entries) {
    for (auto item : wire::ListItems(reply, "Backups", "Backup")) {
        auto& entry = entries.emplace_back();
        // The name is read before the date, so a Backup missing both fails on its name.
        entry.name = wire::ReadChildText(item, "name");
        entry.date = wire::ReadChildText(item, "date");
    }
}

}  // namespace app
