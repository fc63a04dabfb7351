#include "server/store/migrations.hpp"

#include <stdexcept>
#include <string>
#include <vector>

#include "server/roles.hpp"
#include "server/store/database.hpp"

namespace store {
namespace {

struct Migration {
    int version;
    std::vector<std::string> statements;
    void (*data)(soci::session&);
};

void InsertRoles(soci::session& sql) {
    for (const auto& role : roles::All()) {
        const std::string name(role.name);
        const std::string description(role.description);
        sql << "INSERT INTO roles (id, name, description) VALUES (:id, :name, :description)",
            soci::use(role.id), soci::use(name), soci::use(description);
    }
}

// Types are the common ground of SQLite and PostgreSQL: INTEGER and BIGINT, TEXT, flags as 0/1.
// Ids come from the counters table, never from a sequence, so that account ids stay dense.
const std::vector<Migration>& Migrations() {
    static const std::vector<Migration> kMigrations{
        {1,
         {
             "CREATE TABLE counters (name TEXT PRIMARY KEY, value BIGINT NOT NULL)",
             "INSERT INTO counters (name, value) VALUES ('account', 0), ('user', 0), ('users', 0)",
             "CREATE TABLE roles (id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE,"
             " description TEXT NOT NULL)",
             "CREATE TABLE users (id INTEGER PRIMARY KEY, username TEXT NOT NULL UNIQUE,"
             " fullname TEXT NOT NULL, description TEXT NOT NULL, password_hash TEXT NOT NULL,"
             " enabled INTEGER NOT NULL, created_at BIGINT NOT NULL)",
             "CREATE TABLE user_roles (user_id INTEGER NOT NULL REFERENCES users (id),"
             " role_id INTEGER NOT NULL REFERENCES roles (id), PRIMARY KEY (user_id, role_id))",
             "CREATE TABLE sessions (token_hash TEXT PRIMARY KEY,"
             " user_id INTEGER NOT NULL REFERENCES users (id), created_at BIGINT NOT NULL,"
             " last_seen BIGINT NOT NULL)",
             "CREATE INDEX sessions_user ON sessions (user_id)",
             "CREATE TABLE login_failures (subject TEXT PRIMARY KEY, failures INTEGER NOT NULL,"
             " last_at BIGINT NOT NULL)",
             "CREATE TABLE options (name TEXT PRIMARY KEY, value TEXT NOT NULL)",
             "CREATE TABLE accounts (id INTEGER PRIMARY KEY,"
             " parent_id INTEGER REFERENCES accounts (id), code TEXT NOT NULL UNIQUE,"
             " name TEXT NOT NULL, type TEXT NOT NULL, description TEXT NOT NULL,"
             " child_count INTEGER NOT NULL DEFAULT 0,"
             " opening_debit BIGINT NOT NULL DEFAULT 0, opening_credit BIGINT NOT NULL DEFAULT 0)",
             "CREATE INDEX accounts_parent ON accounts (parent_id)",
         },
         InsertRoles},
    };
    return kMigrations;
}

int CurrentVersion(soci::session& sql) {
    int version = 0;
    soci::indicator ind = soci::i_null;
    sql << "SELECT MAX(version) FROM schema_migrations", soci::into(version, ind);
    return ind == soci::i_ok ? version : 0;
}

}  // namespace

int LatestSchemaVersion() { return Migrations().back().version; }

void Migrate(Database& db) {
    Transaction tx(db, Intent::Write);
    auto& sql = tx.Sql();
    sql << "CREATE TABLE IF NOT EXISTS schema_migrations (version INTEGER PRIMARY KEY)";
    if (tx.GetBackend() == Backend::Postgresql) {
        sql << "LOCK TABLE schema_migrations IN EXCLUSIVE MODE";
    }
    const int current = CurrentVersion(sql);
    if (current > LatestSchemaVersion()) {
        throw std::runtime_error("The database has schema version " + std::to_string(current) +
                                 ", newer than this program knows (" +
                                 std::to_string(LatestSchemaVersion()) + ").");
    }
    for (const auto& migration : Migrations()) {
        if (migration.version <= current) continue;
        for (const auto& statement : migration.statements) sql << statement;
        if (migration.data) migration.data(sql);
        sql << "INSERT INTO schema_migrations (version) VALUES (:v)", soci::use(migration.version);
    }
    tx.Commit();
}

}  // namespace store
