#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace store {

// Thrown by a commit that took effect but whose flush to disk failed: other users already see
// the change, and it may not survive a power cut.
class CommitNotConfirmed : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Commits to SQLite's write-ahead log share their flushes to disk. Each commit writes its pages
// to the log under the write lock and asks for a ticket; the writer then lets the lock go and
// waits for a flush that began after its commit. Commits made while a flush runs share the next
// one, so eight writers no longer queue behind eight flushes in a row.
class GroupSync {
public:
    // Flushes the file `logPath` (the database's "-wal" file); a missing file has nothing to flush.
    explicit GroupSync(std::string logPath);
    // Flushes with `flush`, which returns false when the disk did not confirm (for tests).
    explicit GroupSync(std::function<bool()> flush);
    ~GroupSync();
    GroupSync(const GroupSync&) = delete;
    GroupSync& operator=(const GroupSync&) = delete;

    // Called once a commit has returned: the ticket names every commit made so far.
    std::uint64_t Committed();
    // Returns once a flush that began after `ticket` was taken has finished; throws
    // CommitNotConfirmed when that flush failed.
    void WaitFlushed(std::uint64_t ticket);

    std::uint64_t Flushes() const;

private:
    bool FlushLog();

    std::function<bool()> flush_;
    std::string logPath_;
    int fd_ = -1;  // the log file, opened when first flushed (used by the flushing thread only)

    mutable std::mutex mutex_;
    std::condition_variable flushed_;
    std::uint64_t committed_ = 0;  // tickets handed out
    std::uint64_t settled_ = 0;    // every ticket up to this one has had its flush
    // Tickets whose flush failed, as first and last: they stay unconfirmed even when a later
    // flush succeeds, since a failed flush may have dropped their pages.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> failed_;
    bool flushing_ = false;
    std::uint64_t flushes_ = 0;
};

}  // namespace store
