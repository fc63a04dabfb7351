#include "server/store/database.hpp"

#include <regex>
#include <stdexcept>

#include <soci/postgresql/soci-postgresql.h>
#include <soci/sqlite3/soci-sqlite3.h>

#include "server/store/migrations.hpp"
#include "server/store/private_files.hpp"

namespace store {
namespace {

thread_local Transaction* innermost = nullptr;

std::string HidePassword(const std::string& url) {
    static const std::regex kUserInfo(R"(^(postgres(?:ql)?://[^:/@]*):[^@/]*@)");
    return std::regex_replace(url, kUserInfo, "$1:***@");
}

}  // namespace

std::string DescribePostgresqlUrl(const std::string& url) { return HidePassword(url); }

bool UrlHasPassword(const std::string& url) {
    static const std::regex kUserInfo(R"(^postgres(?:ql)?://[^:/@]*:[^@/]*@)");
    return IsPostgresqlUrl(url) && (std::regex_search(url, kUserInfo) || url.find("password=") != std::string::npos);
}

bool IsPostgresqlUrl(const std::string& target) {
    return target.rfind("postgresql://", 0) == 0 || target.rfind("postgres://", 0) == 0;
}

Database::Database(const std::string& target, std::size_t poolSize)
    : backend_(IsPostgresqlUrl(target) ? Backend::Postgresql : Backend::Sqlite),
      pool_(std::make_unique<soci::connection_pool>(poolSize)),
      poolSize_(poolSize) {
    try {
        if (backend_ == Backend::Sqlite) {
            OpenSqlite(target);
        } else {
            OpenPostgresql(target);
        }
        Migrate(*this);
    } catch (const soci::soci_error& e) {
        throw std::runtime_error("Cannot open the database " + description_ + ": " + e.what());
    }
}

Database::~Database() = default;

void Database::OpenSqlite(const std::string& path) {
    description_ = path;
    MakePrivateFile(path);
    for (const char* companion : {"-wal", "-shm", "-journal"}) MakePrivateFile(path + companion, false);
    bool writeAheadLog = false;
    const auto open = [&](soci::session& sql, bool first) {
        sql.open(*soci::factory_sqlite3(), "db=\"" + path + "\" timeout=30");
        if (first) {
            // WAL lets readers work while one writer commits. SQLite stays with its rollback
            // journal where the log cannot be used (no shared memory for it).
            std::string mode;
            sql << "PRAGMA journal_mode=WAL", soci::into(mode);
            writeAheadLog = mode == "wal";
        }
        // In the log, a commit is written under the write lock and flushed after it, in a flush
        // shared with the commits made meanwhile (GroupSync); elsewhere each commit flushes itself.
        sql << (writeAheadLog ? "PRAGMA synchronous=NORMAL" : "PRAGMA synchronous=FULL");
        sql << "PRAGMA foreign_keys=ON";
        sql << "PRAGMA busy_timeout=30000";
        // Pages are read through a mapping of the file instead of copied out of it by pread; a
        // balance report over a large book spent half its time copying. Writes still go
        // through the file. SQLite caps the mapping at its compiled limit (2 GB in Debian's).
        sql << "PRAGMA mmap_size=2147418112";
    };
    for (std::size_t i = 0; i != poolSize_; ++i) {
        open(pool_->at(i), i == 0);
        kept_.push_back(std::make_unique<KeptStatements>(pool_->at(i), false));
    }
    writer_ = std::make_unique<soci::session>();
    open(*writer_, false);
    writerKept_ = std::make_unique<KeptStatements>(*writer_, false);
    if (writeAheadLog) groupSync_ = std::make_unique<GroupSync>(path + "-wal");
}

void Database::OpenPostgresql(const std::string& url) {
    description_ = HidePassword(url);
    for (std::size_t i = 0; i != poolSize_; ++i) {
        auto& sql = pool_->at(i);
        sql.open(*soci::factory_postgresql(), url);
        kept_.push_back(std::make_unique<KeptStatements>(sql, true));
    }
}

Transaction::Transaction(Database& db, Intent intent)
    : writeTurn_(db.backend_ == Backend::Sqlite && intent == Intent::Write
                     ? std::unique_lock<std::mutex>(db.sqliteWriters_)
                     : std::unique_lock<std::mutex>()),
      groupSync_(writeTurn_.owns_lock() ? db.groupSync_.get() : nullptr),
      session_(Connection(db, writeTurn_.owns_lock(), lease_)),
      backend_(db.backend_),
      outer_(innermost) {
    KeptStatements* kept = lease_ ? db.kept_.at(lease_->position).get() : db.writerKept_.get();
    // On PostgreSQL a read is one snapshot, so a report of many statements sees one state of the
    // books even while vouchers are saved. (SQLite's read transactions are snapshots already.)
    const char* begin = backend_ == Backend::Sqlite ? (intent == Intent::Write ? "BEGIN IMMEDIATE" : "BEGIN")
                        : intent == Intent::Write   ? "BEGIN"
                                                    : "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY";
    try {
        session_ << begin;
    } catch (const soci::soci_error&) {
        // A pooled connection to a PostgreSQL server that restarted fails its first statement
        // and stays broken: connect it again. Nothing of this transaction has happened yet.
        if (backend_ != Backend::Postgresql) throw;
        kept->Forget();  // they were the old session's
        session_.reconnect();
        session_ << begin;
    }
    kept_ = kept;
    open_ = true;
    innermost = this;
}

soci::session& Transaction::Connection(Database& db, bool sqliteWriter, std::optional<Lease>& lease) {
    if (sqliteWriter) return *db.writer_;
    lease.emplace(*db.pool_);
    return db.pool_->at(lease->position);
}

Transaction::~Transaction() {
    if (innermost == this) innermost = outer_;
    if (!open_) return;
    try {
        session_ << "ROLLBACK";
    } catch (...) {
        // The connection may be broken; the server drops the transaction with it either way.
    }
}

void Transaction::Commit() {
    session_ << "COMMIT";
    open_ = false;
    const std::uint64_t ticket = groupSync_ ? groupSync_->Committed() : 0;
    if (writeTurn_.owns_lock()) writeTurn_.unlock();
    if (groupSync_) groupSync_->WaitFlushed(ticket);
}

void Transaction::Lock(const std::string& name) {
    // An update takes the row lock on PostgreSQL; SQLite writers already hold the database lock.
    store::RunKept(session_, "UPDATE counters SET value = value WHERE name = :name", soci::use(name));
}

void Transaction::LockShared(const std::string& name) {
    if (backend_ != Backend::Postgresql) return;
    long long value = 0;
    store::RunKept(session_, "SELECT value FROM counters WHERE name = :name FOR SHARE", soci::use(name),
                   soci::into(value));
}

long long Transaction::NextId(const std::string& counter) {
    long long value = 0;
    const bool found =
        store::RunKept(session_, "UPDATE counters SET value = value + 1 WHERE name = :name RETURNING value",
                       soci::use(counter), soci::into(value));
    if (!found) throw std::logic_error("No counter named " + counter);
    return value;
}

KeptStatements* Transaction::KeptFor(soci::session& sql) {
    return innermost && &innermost->session_ == &sql ? innermost->kept_ : nullptr;
}

}  // namespace store
