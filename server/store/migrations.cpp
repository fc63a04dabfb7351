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

// The audit trail only grows: the database itself refuses to change or delete its rows.
void ProtectAuditLog(soci::session& sql) {
    if (sql.get_backend_name() == "sqlite3") {
        sql << "CREATE TRIGGER audit_log_no_update BEFORE UPDATE ON audit_log"
               " BEGIN SELECT RAISE(ABORT, 'the audit trail cannot be changed'); END";
        sql << "CREATE TRIGGER audit_log_no_delete BEFORE DELETE ON audit_log"
               " BEGIN SELECT RAISE(ABORT, 'the audit trail cannot be changed'); END";
        return;
    }
    sql << "CREATE FUNCTION audit_log_refuse() RETURNS trigger LANGUAGE plpgsql AS"
           " $$ BEGIN RAISE EXCEPTION 'the audit trail cannot be changed'; END $$";
    sql << "CREATE TRIGGER audit_log_no_change BEFORE UPDATE OR DELETE ON audit_log"
           " FOR EACH STATEMENT EXECUTE FUNCTION audit_log_refuse()";
    sql << "CREATE TRIGGER audit_log_no_truncate BEFORE TRUNCATE ON audit_log"
           " FOR EACH STATEMENT EXECUTE FUNCTION audit_log_refuse()";
}

// The balance reports look up each account's latest running totals before a day, four times per
// account on SQLite. Kept in the order of their key (account, day), each lookup is one B-tree
// descent that finds the totals in place, instead of an index descent and then a table one: about
// three times faster. PostgreSQL has no such table kind; its lookups go through one lateral join.
void ClusterBalanceDays(soci::session& sql) {
    if (sql.get_backend_name() != "sqlite3") return;
    sql << "CREATE TABLE balance_days_by_key (account_id INTEGER NOT NULL REFERENCES accounts (id),"
           " day INTEGER NOT NULL, debit BIGINT NOT NULL, credit BIGINT NOT NULL,"
           " cum_debit BIGINT NOT NULL, cum_credit BIGINT NOT NULL, PRIMARY KEY (account_id, day)) WITHOUT ROWID";
    sql << "INSERT INTO balance_days_by_key (account_id, day, debit, credit, cum_debit, cum_credit)"
           " SELECT account_id, day, debit, credit, cum_debit, cum_credit FROM balance_days";
    sql << "DROP TABLE balance_days";
    sql << "ALTER TABLE balance_days_by_key RENAME TO balance_days";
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
        {2,
         {
             "INSERT INTO counters (name, value) VALUES ('voucher', 0), ('voucher_dv', 0),"
             " ('voucher_cv', 0), ('voucher_jv', 0), ('audit', 0)",
             // vno is the number as users see it ("DV-7"); number counts per kind without gaps.
             "CREATE TABLE vouchers (id BIGINT PRIMARY KEY, kind TEXT NOT NULL, number BIGINT NOT NULL,"
             " vno TEXT NOT NULL UNIQUE, vdate INTEGER NOT NULL, description TEXT NOT NULL,"
             " total BIGINT NOT NULL, UNIQUE (kind, number))",
             "CREATE INDEX vouchers_kind_date ON vouchers (kind, vdate, number)",
             // Every line of a voucher, the generated cash line included; date, kind and number
             // are repeated here so that ledgers and the voucher book read one index in order.
             "CREATE TABLE postings (voucher_id BIGINT NOT NULL REFERENCES vouchers (id),"
             " line_no INTEGER NOT NULL, account_id INTEGER NOT NULL REFERENCES accounts (id),"
             " vdate INTEGER NOT NULL, kind TEXT NOT NULL, number BIGINT NOT NULL,"
             " debit BIGINT NOT NULL, credit BIGINT NOT NULL, description TEXT NOT NULL,"
             " generated INTEGER NOT NULL, PRIMARY KEY (voucher_id, line_no))",
             "CREATE INDEX postings_account ON postings (account_id, vdate, kind, number, line_no)",
             "CREATE INDEX postings_date ON postings (vdate, kind, number, line_no)",
             // Per account and day: that day's movements and the running totals up to and
             // including it, kept in the transaction that posts, so balances need no scan.
             "CREATE TABLE balance_days (account_id INTEGER NOT NULL REFERENCES accounts (id),"
             " day INTEGER NOT NULL, debit BIGINT NOT NULL, credit BIGINT NOT NULL,"
             " cum_debit BIGINT NOT NULL, cum_credit BIGINT NOT NULL, PRIMARY KEY (account_id, day))",
             "CREATE TABLE audit_log (id BIGINT PRIMARY KEY, at BIGINT NOT NULL, user_id INTEGER NOT NULL,"
             " user_name TEXT NOT NULL, action TEXT NOT NULL, subject TEXT NOT NULL,"
             " content_before TEXT NOT NULL, content_after TEXT NOT NULL)",
             "CREATE INDEX audit_log_subject ON audit_log (subject, id)",
         },
         ProtectAuditLog},
        {6, {}, ClusterBalanceDays},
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
    if (tx.GetBackend() == Backend::Postgresql) {
        sql << "SET LOCAL client_min_messages TO WARNING";  // no notice that the table exists
    }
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
