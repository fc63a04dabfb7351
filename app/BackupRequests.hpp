#pragma once

#include <string>
#include <vector>

#include <pugixml.hpp>

#include "app/Datamf.hpp"

// Requests and the list reader of the backup and restore windows. Qt-free, so tests reach them
// directly. No backup data travels: the service makes, lists and restores its backups itself.
namespace app {

// One backup the service holds: its name, which the restore request sends back, and its date,
// shown as the service writes it.
struct BackupEntry {
    std::string name;
    std::string date;
};

std::string BuildBackupRequest(const Tdata& data);
std::string BuildGetBackupsRequest(const Tdata& data);
// Restores the backup the service listed under `name`.
std::string BuildRestoreRequest(const Tdata& data, const std::string& name);

// Appends every Backup of every Backups list of an accepted reply to `entries`, in document order.
// An entry is appended before its fields are read, so a Backup without name or date throws
// WireError with the entries read so far kept and the failing one as far as it was read.
void ReadBackups(pugi::xml_node reply, std::vector<BackupEntry>& entries);

}  // namespace app
