#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <soci/soci.h>

#include "server/store/group_sync.hpp"
#include "server/store/kept_statements.hpp"

namespace store {

enum class Backend { Sqlite, Postgresql };

// What a transaction intends to do. SQLite takes its write lock up front for a Write, so two
// writers queue instead of failing when the second one tries to upgrade its read lock.
enum class Intent { Read, Write };

class Database;

// One transaction on one pooled connection: commits on Commit(), rolls back when destroyed
// without it (an exception leaving the operation undoes everything it did).
class Transaction {
public:
    Transaction(Database& db, Intent intent);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    // Not after Commit() of a SQLite write: its connection is then the next writer's.
    soci::session& Sql() {
        if (!open_ && !lease_) throw std::logic_error("A SQLite write transaction was used after its commit.");
        return session_;
    }
    Backend GetBackend() const { return backend_; }
    // Returns once the commit is on disk; throws CommitNotConfirmed when it took effect but the
    // disk did not confirm it.
    void Commit();

    // Serialises every transaction that takes the same named lock until it ends. Used where a
    // rule reads several rows and then writes (the last user manager, dense ids), so that two
    // concurrent transactions cannot both pass the check.
    void Lock(const std::string& name);
    // Shares the named lock with other sharers: they go on side by side while an exclusive Lock
    // waits for all of them, and they wait for it. (A SQLite writer already holds the database.)
    void LockShared(const std::string& name);
    // Takes the next value of a named gapless counter (rolled back with the transaction).
    long long NextId(const std::string& counter);

    // The statements kept on `sql`'s connection when `sql` is the innermost open transaction's of
    // this thread; null otherwise.
    static KeptStatements* KeptFor(soci::session& sql);

private:
    // SQLite writers of this process queue here instead of in SQLite's busy handler, which
    // sleeps in growing steps and leaves the lock idle while writers wait.
    std::unique_lock<std::mutex> writeTurn_;
    GroupSync* groupSync_;  // SQLite writers in the write-ahead log: flushes shared after the commit
    // A connection of the pool, this transaction's until it ends. (A SQLite writer has the
    // writers' own connection instead, for as long as it holds the write turn.)
    struct Lease {
        explicit Lease(soci::connection_pool& of) : pool(of), position(of.lease()) {}
        ~Lease() { pool.give_back(position); }
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        soci::connection_pool& pool;
        std::size_t position;
    };
    static soci::session& Connection(Database& db, bool sqliteWriter, std::optional<Lease>& lease);
    std::optional<Lease> lease_;
    soci::session& session_;
    Backend backend_;
    bool open_ = false;
    KeptStatements* kept_ = nullptr;
    Transaction* outer_;  // the transaction this thread had open before this one
};

// The books' database: a SQLite file or a PostgreSQL database, behind a pool of connections.
class Database {
public:
    // `target` is a file path (SQLite) or a postgresql:// URL. Opens the pool and brings the
    // schema up to date. Throws std::runtime_error with a readable message on failure.
    Database(const std::string& target, std::size_t poolSize);
    ~Database();

    Backend GetBackend() const { return backend_; }
    const std::string& Describe() const { return description_; }

private:
    friend class Transaction;
    void OpenSqlite(const std::string& path);
    void OpenPostgresql(const std::string& url);

    Backend backend_;
    std::string description_;  // for logs: the file path, or the URL without its password
    std::unique_ptr<soci::connection_pool> pool_;
    std::size_t poolSize_;
    std::mutex sqliteWriters_;
    std::unique_ptr<GroupSync> groupSync_;
    // Per pooled connection, by its place in the pool, the statements kept on it. Filled when the
    // pool opens; goes before the pool closes.
    std::vector<std::unique_ptr<KeptStatements>> kept_;
    // SQLite's writers take turns on a connection of their own. A connection that sees another
    // one's commit when it begins a transaction lets go of its whole mapping of the file (and
    // every thread of the server waits while the mapping goes); the writers' connection sees
    // only its own commits, so it keeps its mapping, and saves no longer pay for the reports'.
    std::unique_ptr<soci::session> writer_;
    std::unique_ptr<KeptStatements> writerKept_;
};

bool IsPostgresqlUrl(const std::string& target);
// The URL as logs and messages show it: without its password.
std::string DescribePostgresqlUrl(const std::string& url);
// True when a postgresql:// URL carries a password (user:password@ or password=).
bool UrlHasPassword(const std::string& url);

// Runs a query once with its bindings (soci::into, soci::use) and returns the statement to fetch
// its rows from: on PostgreSQL one round trip, where a prepared statement takes three (prepare,
// run, release).
template <class... Bindings>
soci::statement RunOnce(soci::session& sql, const std::string& query, Bindings&&... bindings) {
    soci::statement st(sql);
    (st.exchange(std::forward<Bindings>(bindings)), ...);
    st.alloc();
    st.prepare(query, soci::details::st_one_time_query);
    st.define_and_bind();
    st.execute(false);
    return st;
}

}  // namespace store
