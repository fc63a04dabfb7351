#pragma once

#include <string>

#include <soci/soci.h>

namespace store {

// One consistent view of the books at `target` (a SQLite file or a postgresql:// URL) that only
// reads, while a running server may go on writing them. SQLite is opened read-only: in WAL mode a
// reader sees the last committed state without holding back the writer and without a lock the
// server would wait for. PostgreSQL runs one read-only repeatable-read transaction. The schema is
// never migrated; books older than `minimumVersion` or not set up are refused.
class ReadOnlySnapshot {
public:
    // Throws std::runtime_error with a message that names the books.
    ReadOnlySnapshot(const std::string& target, int minimumVersion);
    ~ReadOnlySnapshot();
    ReadOnlySnapshot(const ReadOnlySnapshot&) = delete;
    ReadOnlySnapshot& operator=(const ReadOnlySnapshot&) = delete;

    soci::session& Sql() { return sql_; }
    const std::string& Describe() const { return description_; }

private:
    soci::session sql_;
    std::string description_;
};

}  // namespace store
