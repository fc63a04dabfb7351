/*
 * Opens books for reading only, as one transaction on one connection, and refuses books that are
 * not set up or are too old, before a caller reads them through Sql(). The constructor opens the
 * connection, begins the transaction and then checks the schema version and the user count inside
 * it, so the checks see the same state the caller will. The destructor ends the transaction with a
 * rollback. Every failure reaches the caller as std::runtime_error naming the books.
 */
#include "server/store/read_only.hpp"

#include <filesystem>
#include <stdexcept>

#include <soci/postgresql/soci-postgresql.h>
#include <soci/sqlite3/soci-sqlite3.h>

#include "server/store/database.hpp"

namespace store {
namespace {

// 0 for a database that holds no books of ours.
int SchemaVersion(soci::session& sql) {
    int version = 0;
    soci::indicator ind = soci::i_null;
    // When the schema_migrations table does not exist, the query fails, and that counts as version
    // 0.
    try {
        sql << "SELECT MAX(version) FROM schema_migrations", soci::into(version, ind);
    } catch (const soci::soci_error&) {
        return 0;
    }
    // MAX over an empty table is NULL, which also gives 0.
    return ind == soci::i_ok ? version : 0;
}

}  // namespace

ReadOnlySnapshot::ReadOnlySnapshot(const std::string& target, int minimumVersion) {
    const bool postgres = IsPostgresqlUrl(target);
    description_ = postgres ? DescribePostgresqlUrl(target) : target;
    try {
        if (postgres) {
            sql_.open(*soci::factory_postgresql(), target);
            sql_ << "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY";
        } else {
            // Read-only never creates a file; say plainly that there is none.
            if (!std::filesystem::is_regular_file(target)) {
                throw std::runtime_error("There are no books at " + target + ".");
            }
            // readonly=true opens the file without creating or writing it. The timeout and
            // busy_timeout let a read wait up to 30 seconds for a lock instead of failing at once.
            sql_.open(*soci::factory_sqlite3(), "db=\"" + target + "\" readonly=true timeout=30");
            sql_ << "PRAGMA busy_timeout=30000";
            sql_ << "BEGIN";
        }
        const int version = SchemaVersion(sql_);
        int users = 0;
        // At version 0 the count is skipped, so users stays 0 and the "not set up" message wins
        // over the version message.
        if (version >= 1) sql_ << "SELECT COUNT(*) FROM users", soci::into(users);
        if (users == 0) {
            throw std::runtime_error("The books in " + description_ +
                                     " are not set up: run quillmark-server init (or demo) first.");
        }
        if (version < minimumVersion) {
            throw std::runtime_error("The books in " + description_ + " have schema version " +
                                     std::to_string(version) + "; start quillmark-server on them once to bring "
                                     "them up to date.");
        }
    } catch (const soci::soci_error& e) {
        throw std::runtime_error("Cannot read the books in " + description_ + ": " + e.what());
    }
}

ReadOnlySnapshot::~ReadOnlySnapshot() {
    try {
        sql_ << "ROLLBACK";
    } catch (...) {
        // Only reads happened; closing the connection ends the transaction as well.
    }
}

}  // namespace store
