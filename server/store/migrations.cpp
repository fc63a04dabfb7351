#include "server/store/migrations.hpp"

#include <limits>
#include <set>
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

// Entries made before generations were recorded get theirs from the restores among them: each
// restore starts the next. The audit trail refuses changes, so its guard steps aside meanwhile,
// inside the migration's transaction.
void NumberGenerations(soci::session& sql) {
    std::vector<long long> restores(1000);
    std::vector<long long> all;
    long long from = 0;
    for (;;) {
        restores.resize(1000);
        sql << "SELECT id FROM audit_log WHERE action = 'restore' AND id > :from ORDER BY id LIMIT 1000",
            soci::use(from), soci::into(restores);
        if (restores.empty()) break;
        all.insert(all.end(), restores.begin(), restores.end());
        from = restores.back();
    }
    const long long generations = static_cast<long long>(all.size());
    sql << "UPDATE counters SET value = :g WHERE name = 'generation'", soci::use(generations);
    if (all.empty()) return;
    const bool sqlite = sql.get_backend_name() == "sqlite3";
    if (sqlite) {
        sql << "DROP TRIGGER audit_log_no_update";
    } else {
        sql << "ALTER TABLE audit_log DISABLE TRIGGER audit_log_no_change";
    }
    for (std::size_t i = 0; i < all.size(); ++i) {
        const long long generation = static_cast<long long>(i) + 1;
        const long long first = all[i];
        const long long next = i + 1 < all.size() ? all[i + 1] : std::numeric_limits<long long>::max();
        sql << "UPDATE audit_log SET generation = :g WHERE id >= :first AND id < :next", soci::use(generation),
            soci::use(first), soci::use(next);
    }
    if (sqlite) {
        sql << "CREATE TRIGGER audit_log_no_update BEFORE UPDATE ON audit_log"
               " BEGIN SELECT RAISE(ABORT, 'the audit trail cannot be changed'); END";
    } else {
        sql << "ALTER TABLE audit_log ENABLE TRIGGER audit_log_no_change";
    }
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
        {3,
         {
             // The replies of requests that carried an Idempotency-Key, per user, so a repeat of
             // the key (a save whose reply was lost) is answered without doing the work twice.
             "CREATE TABLE idempotency_keys (user_id INTEGER NOT NULL, request_key TEXT NOT NULL,"
             " request_digest TEXT NOT NULL, reply TEXT NOT NULL, created_at BIGINT NOT NULL,"
             " PRIMARY KEY (user_id, request_key))",
             "CREATE INDEX idempotency_keys_created ON idempotency_keys (created_at)",
             "INSERT INTO counters (name, value) VALUES ('idempotency', 0)",
         },
         nullptr},
        {4,
         {
             // Rows locked to serialise what must not interleave: the login throttle's check and
             // count. "generation" counts the restores the books have been through.
             "INSERT INTO counters (name, value) VALUES ('logins', 0), ('generation', 0)",
             // Addresses a user logged in from: the per-user login throttle spares them, so
             // failures from elsewhere cannot shut the user out.
             "CREATE TABLE known_logins (user_id INTEGER NOT NULL REFERENCES users (id), address TEXT NOT NULL,"
             " last_at BIGINT NOT NULL, PRIMARY KEY (user_id, address))",
             // Each entry names the generation of the books it was made in, so that a voucher
             // number issued again after a restore is a different subject from the one before.
             "ALTER TABLE audit_log ADD COLUMN generation BIGINT NOT NULL DEFAULT 0",
             // In a backup file: where in the audit trail of the books it came from it was taken.
             "CREATE TABLE backup_origin (audit_id BIGINT NOT NULL, generation BIGINT NOT NULL,"
             " taken_at BIGINT NOT NULL)",
         },
         NumberGenerations},
        {5,
         {
             // The last day of the closed period (a yyyymmdd day key) and the audit entry that set
             // it; at most one row. No row: nothing is closed.
             "CREATE TABLE closed_period (id INTEGER PRIMARY KEY CHECK (id = 1), until_day INTEGER NOT NULL,"
             " audit_id BIGINT NOT NULL)",
         },
         nullptr},

        {6, {}, ClusterBalanceDays},
        {7,
         {
             // A search for an amount over all dates read every voucher of its kind: 20 seconds on
             // ten million vouchers. With the amount before the date, it reads only the matches,
             // newest first.
             "CREATE INDEX vouchers_kind_total ON vouchers (kind, total, vdate, number)",
         },
         nullptr},
    };
    return kMigrations;
}

// The versions applied so far. Migrations written side by side may have been applied in another
// order than their numbers, so each is looked for on its own, not below the highest.
std::set<int> AppliedVersions(soci::session& sql) {
    std::set<int> applied;
    soci::rowset<int> rows = (sql.prepare << "SELECT version FROM schema_migrations");
    for (const int version : rows) applied.insert(version);
    return applied;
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
    const std::set<int> applied = AppliedVersions(sql);
    if (!applied.empty() && *applied.rbegin() > LatestSchemaVersion()) {
        throw std::runtime_error("The database has schema version " + std::to_string(*applied.rbegin()) +
                                 ", newer than this program knows (" +
                                 std::to_string(LatestSchemaVersion()) + ").");
    }
    for (const auto& migration : Migrations()) {
        if (applied.count(migration.version)) continue;
        for (const auto& statement : migration.statements) sql << statement;
        if (migration.data) migration.data(sql);
        sql << "INSERT INTO schema_migrations (version) VALUES (:v)", soci::use(migration.version);
    }
    tx.Commit();
}

}  // namespace store
