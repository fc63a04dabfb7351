#include "server/ops/backups.hpp"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <random>
#include <regex>

#include "server/books/audit.hpp"
#include "server/store/book_copy.hpp"

namespace ops {
namespace {

namespace fs = std::filesystem;

const std::regex kBackupName(R"(books-(\d{4})(\d{2})(\d{2})-(\d{2})(\d{2})(\d{2})(-\d+)?)");
constexpr const char* kExtension = ".sqlite";

fs::path BackupDir(const Context& ctx) {
    if (ctx.settings.backupDir.empty()) {
        throw Refusal("No backup folder is set for this service; start it with --backup-dir.");
    }
    std::error_code ec;
    fs::create_directories(ctx.settings.backupDir, ec);
    if (ec) throw Refusal("The backup folder cannot be made: " + ec.message() + ".");
    return ctx.settings.backupDir;
}

std::vector<std::string> ListBackups(const fs::path& dir) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
        if (!entry.is_regular_file() || entry.path().extension() != kExtension) continue;
        const std::string name = entry.path().stem().string();
        if (std::regex_match(name, kBackupName)) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string TimeStamp(std::int64_t now) {
    const auto days = std::chrono::floor<std::chrono::days>(std::chrono::sys_seconds(std::chrono::seconds(now)));
    const std::chrono::year_month_day ymd(days);
    const std::chrono::hh_mm_ss time(std::chrono::seconds(now) - days.time_since_epoch());
    char text[64];
    std::snprintf(text, sizeof text, "%04d%02u%02u-%02lld%02lld%02lld", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                  static_cast<long long>(time.hours().count()), static_cast<long long>(time.minutes().count()),
                  static_cast<long long>(time.seconds().count()));
    return text;
}

// "12/31/2026 17:05:09 UTC" from a backup's name.
std::string DateOf(const std::string& name) {
    std::smatch m;
    std::regex_match(name, m, kBackupName);
    return std::to_string(std::stoi(m[2])) + "/" + std::to_string(std::stoi(m[3])) + "/" + m[1].str() + " " +
           m[4].str() + ":" + m[5].str() + ":" + m[6].str() + " UTC";
}

std::string RandomSuffix() {
    std::random_device device;
    return std::to_string(device()) + std::to_string(device());
}

// Writes the books as the caller's transaction sees them into a new backup file and returns its
// name. The file appears under its name only when complete.
std::string WriteBackup(Context& ctx, const fs::path& dir) {
    const fs::path temporary = dir / (".partial-" + RandomSuffix() + kExtension);
    try {
        {
            store::Database backup(temporary.string(), 1);
            store::Transaction tx(backup, store::Intent::Write);
            store::CopyBooks(ctx.Sql(), tx.Sql());
            tx.Commit();
        }
        const std::string stamp = "books-" + TimeStamp(ctx.now);
        for (int n = 1; n < 1000; ++n) {
            const std::string name = n == 1 ? stamp : stamp + "-" + std::to_string(n);
            // link() never replaces an existing file, so two backups in one second both survive.
            if (::link(temporary.c_str(), (dir / (name + kExtension)).c_str()) == 0) {
                fs::remove(temporary);
                return name;
            }
            if (errno != EEXIST) break;
        }
        throw Refusal("The backup could not be stored in " + dir.string() + ".");
    } catch (...) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        throw;
    }
}

books::Actor ActorOf(const Context& ctx) { return {ctx.caller.userId, ctx.caller.userName}; }

}  // namespace

void RequestBackup(Context& ctx, pugi::xml_node, wire::XmlElement& reply) {
    const fs::path dir = BackupDir(ctx);
    // On PostgreSQL a save holds the books lock shared while it writes table after table; taking
    // it alone first lets running saves finish and keeps new ones out, where taking the table
    // locks straight away could meet a save half-way through them and deadlock.
    if (ctx.tx.GetBackend() == store::Backend::Postgresql) ctx.tx.Lock("account");
    store::FreezeBooks(ctx.Sql());
    reply.Add("name", WriteBackup(ctx, dir));
}

void GetBackups(Context& ctx, pugi::xml_node, wire::XmlElement& reply) {
    auto& list = reply.AddGroup("Backups");
    for (const auto& name : ListBackups(BackupDir(ctx))) {
        list.AddGroup("Backup").Add("name", name).Add("date", DateOf(name));
    }
}

// Only a name that GetBackups lists is restored. The current books are backed up first; users,
// roles, sessions and the audit trail stay as they are, and the restore itself is audited.
void RequestRestore(Context& ctx, pugi::xml_node request, wire::XmlElement& reply) {
    const std::string name = ReadRequired(request, "restore");
    const fs::path dir = BackupDir(ctx);
    const auto listed = ListBackups(dir);
    if (std::find(listed.begin(), listed.end(), name) == listed.end()) {
        throw Refusal("There is no backup named \"" + name + "\".");
    }
    ctx.tx.Lock("account");
    store::FreezeBooks(ctx.Sql());
    const std::string safety = WriteBackup(ctx, dir);
    store::Database backup((dir / (name + kExtension)).string(), 1);
    store::Transaction source(backup, store::Intent::Read);
    store::CopyBooks(source.Sql(), ctx.Sql());
    books::AppendAudit(ctx.tx, ActorOf(ctx), ctx.now, "restore", name, "books before the restore, kept as " + safety,
                       "books of the backup " + name);
    reply.Add("safetybackup", safety);
}

}  // namespace ops
