#include "server/ops/backups.hpp"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <random>
#include <regex>

#include <soci/sqlite3/soci-sqlite3.h>

#include "server/books/audit.hpp"
#include "server/store/book_copy.hpp"
#include "server/store/private_files.hpp"
#include "server/tools/check.hpp"

namespace ops {
namespace {

namespace fs = std::filesystem;

// A safety backup, made just before a restore, says so in its name.
const std::regex kBackupName(R"(books-(\d{4})(\d{2})(\d{2})-(\d{2})(\d{2})(\d{2})(-\d+)?(-before-restore)?)");
constexpr const char* kSafetySuffix = "-before-restore";
constexpr const char* kExtension = ".sqlite";

fs::path BackupDir(const Context& ctx) {
    if (ctx.settings.backupDir.empty()) {
        throw Refusal("No backup folder is set for this service; start it with --backup-dir.");
    }
    try {
        store::CreatePrivateDirectories(ctx.settings.backupDir);
    } catch (const fs::filesystem_error& e) {
        throw Refusal("The backup folder cannot be made: " + e.code().message() + ".");
    }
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

void RemoveQuietly(const fs::path& file) {
    std::error_code ignored;
    fs::remove(file, ignored);
}

std::string RandomSuffix() {
    std::random_device device;
    return std::to_string(device()) + std::to_string(device());
}

bool DiskFull(const std::exception& e) {
    const std::string_view what = e.what();
    return what.find("database or disk is full") != std::string_view::npos ||
           what.find("No space left") != std::string_view::npos;
}

// Writes the books as the caller's transaction sees them into a new backup file and returns its
// name (ending in `suffix`). The file appears under its name only when complete, as one file
// that only the owner may read. It records where in the audit trail it was taken.
std::string WriteBackup(Context& ctx, const fs::path& dir, const std::string& suffix = {}) {
    const fs::path temporary = dir / (".partial-" + RandomSuffix() + kExtension);
    try {
        {
            store::Database backup(temporary.string(), 1);
            store::Transaction tx(backup, store::Intent::Write);
            store::CopyBooks(ctx.Sql(), tx.Sql());
            long long auditId = 0, generation = 0;
            ctx.Sql() << "SELECT value FROM counters WHERE name = 'audit'", soci::into(auditId);
            ctx.Sql() << "SELECT value FROM counters WHERE name = 'generation'", soci::into(generation);
            const long long at = ctx.now;
            tx.Sql() << "INSERT INTO backup_origin (audit_id, generation, taken_at) VALUES (:a, :g, :t)",
                soci::use(auditId), soci::use(generation), soci::use(at);
            tx.Commit();
        }
        {
            // Without its write-ahead log, so that it can be opened for reading only.
            soci::session single(*soci::factory_sqlite3(), "db=\"" + temporary.string() + "\" timeout=30");
            single << "PRAGMA journal_mode=DELETE";
        }
        const std::string stamp = "books-" + TimeStamp(ctx.now);
        for (int n = 1; n < 1000; ++n) {
            const std::string name = (n == 1 ? stamp : stamp + "-" + std::to_string(n)) + suffix;
            // link() never replaces an existing file, so two backups in one second both survive.
            if (::link(temporary.c_str(), (dir / (name + kExtension)).c_str()) == 0) {
                fs::remove(temporary);
                return name;
            }
            if (errno != EEXIST) break;
        }
        throw Refusal("The backup could not be stored in " + dir.string() + ".");
    } catch (const Refusal&) {
        RemoveQuietly(temporary);
        throw;
    } catch (const std::exception& e) {
        RemoveQuietly(temporary);
        if (DiskFull(e)) {
            throw Refusal("The backup folder is full, so no backup was made. Free some space there and try again.");
        }
        throw;
    }
}

// The backup `name`, opened for reading in `sql`, if it holds sound books; refuses otherwise.
void OpenSoundBackup(soci::session& sql, const fs::path& file, const std::string& name) {
    try {
        store::OpenBackupReadOnly(sql, file.string());
    } catch (const std::exception& e) {
        throw Refusal("The backup \"" + name + "\" was not restored: " + e.what() + ".");
    }
    sql << "BEGIN";
    std::string integrity;
    sql << "PRAGMA quick_check", soci::into(integrity);
    auto problems = integrity == "ok" ? tools::CheckBookTables(sql) : std::vector<std::string>{"The file is damaged."};
    if (!problems.empty()) {
        throw Refusal("The backup \"" + name + "\" is not sound and was not restored: " + problems.front() +
                      (problems.size() > 1 ? " (and " + std::to_string(problems.size() - 1) + " more problems)" : ""));
    }
}

// "taken after audit entry 41" for a backup that recorded it (older ones did not).
std::string OriginOf(soci::session& sql) {
    long long auditId = 0, generation = 0;
    soci::indicator ind = soci::i_null;
    try {
        sql << "SELECT audit_id, generation FROM backup_origin", soci::into(auditId, ind), soci::into(generation);
    } catch (const soci::soci_error&) {
        return {};
    }
    if (!sql.got_data() || ind != soci::i_ok) return {};
    return ", taken after audit entry " + std::to_string(auditId) + " (generation " + std::to_string(generation) + ")";
}

books::Actor ActorOf(const Context& ctx) { return {ctx.caller.userId, ctx.caller.userName}; }

}  // namespace

// The read transaction sees one state of the books throughout, on either back end.
void RequestBackup(Context& ctx, pugi::xml_node, wire::XmlElement& reply) {
    const fs::path dir = BackupDir(ctx);
    reply.Add("name", WriteBackup(ctx, dir));
}

void GetBackups(Context& ctx, pugi::xml_node, wire::XmlElement& reply) {
    auto& list = reply.AddGroup("Backups");
    for (const auto& name : ListBackups(BackupDir(ctx))) {
        list.AddGroup("Backup").Add("name", name).Add("date", DateOf(name));
    }
}

// Only a name that GetBackups lists is restored, and only when it holds sound books. The current
// books are backed up first; users, roles, sessions and the audit trail stay as they are. The
// restore starts a new generation of the books in the audit trail, whose entry says where in the
// trail the backup was taken, so that voucher numbers issued again afterwards stay unambiguous.
void RequestRestore(Context& ctx, pugi::xml_node request, wire::XmlElement& reply) {
    const std::string name = ReadRequired(request, "restore");
    const fs::path dir = BackupDir(ctx);
    const auto listed = ListBackups(dir);
    if (std::find(listed.begin(), listed.end(), name) == listed.end()) {
        throw Refusal("There is no backup named \"" + name + "\".");
    }
    soci::session source;
    OpenSoundBackup(source, dir / (name + kExtension), name);
    ctx.tx.Lock("account");
    store::FreezeBooks(ctx.Sql());
    const std::string safety = WriteBackup(ctx, dir, kSafetySuffix);
    // Should the restore fail, commit included, the books stay as they were, and the safety
    // backup would only be a puzzling copy of them.
    ctx.undoOnFailure.push_back([file = dir / (safety + kExtension)] { RemoveQuietly(file); });
    store::CopyBooks(source, ctx.Sql());
    ctx.Sql() << "UPDATE counters SET value = value + 1 WHERE name = 'generation'";
    books::AppendAudit(ctx.tx, ActorOf(ctx), ctx.now, "restore", name, "books before the restore, kept as " + safety,
                       "books of the backup " + name + OriginOf(source));
    reply.Add("safetybackup", safety);
}

}  // namespace ops
