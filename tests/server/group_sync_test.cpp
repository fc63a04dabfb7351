// Commits share their flushes to disk, and a failed flush is told to exactly its own commits.
#include "server/store/group_sync.hpp"

#include <atomic>
#include <barrier>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

namespace server_test {
namespace {

using store::CommitNotConfirmed;
using store::GroupSync;

// Every writer takes its ticket from Committed before any writer waits, so the first flush covers
// all 16 tickets and is the only one run.
TEST(GroupSync, CommitsMadeBeforeAFlushBeginsShareIt) {
    std::atomic<int> flushes{0};
    GroupSync sync([&] {
        ++flushes;
        return true;
    });
    constexpr int kWriters = 16;
    // The barrier holds each writer after its commit until all 16 have committed.
    std::barrier allCommitted(kWriters);
    std::vector<std::thread> writers;
    for (int i = 0; i != kWriters; ++i) {
        writers.emplace_back([&] {
            const auto ticket = sync.Committed();
            allCommitted.arrive_and_wait();
            sync.WaitFlushed(ticket);
        });
    }
    for (auto& w : writers) w.join();
    EXPECT_EQ(flushes.load(), 1);
    EXPECT_EQ(sync.Flushes(), 1u);
}

TEST(GroupSync, ACommitMadeWhileAFlushRunsWaitsForTheNextFlush) {
    std::promise<void> firstStarted, releaseFirst;
    auto release = releaseFirst.get_future().share();
    std::atomic<int> calls{0};
    GroupSync sync([&] {
        // The first flush blocks until it is released, so it is still running while the second
        // ticket is taken.
        if (++calls == 1) {
            firstStarted.set_value();
            release.wait();
        }
        return true;
    });
    auto first = std::async(std::launch::async, [&] { sync.WaitFlushed(sync.Committed()); });
    // Waits until the first flush has begun, so the second commit surely comes after that start.
    firstStarted.get_future().wait();
    const auto second = sync.Committed();  // its pages came after the running flush began
    std::atomic<bool> secondDone{false};
    auto waiter = std::async(std::launch::async, [&] {
        sync.WaitFlushed(second);
        secondDone = true;
    });
    // Gives the waiter 50 ms in which it must stay unconfirmed while the first flush is held.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(secondDone.load()) << "a flush that began before the commit cannot confirm it";
    releaseFirst.set_value();
    first.get();
    waiter.get();
    EXPECT_TRUE(secondDone.load());
    // A second flush was run, just for the second ticket.
    EXPECT_EQ(calls.load(), 2);
}

TEST(GroupSync, AFailedFlushIsToldToItsOwnCommitsOnly) {
    int calls = 0;
    // The flush reports failure on its second call only.
    GroupSync sync([&] { return ++calls != 2; });
    const auto before = sync.Committed();
    // "before" is served by call 1, "failing" by call 2 (which fails) and "after" by call 3; the
    // later waits on "before" and "failing" run no new flush and are answered from what was
    // recorded.
    EXPECT_NO_THROW(sync.WaitFlushed(before));
    const auto failing = sync.Committed();
    EXPECT_THROW(sync.WaitFlushed(failing), CommitNotConfirmed);
    const auto after = sync.Committed();
    EXPECT_NO_THROW(sync.WaitFlushed(after));
    EXPECT_NO_THROW(sync.WaitFlushed(before)) << "flushed before the failure";
    // A later good flush does not make the failed one good: its pages may have been dropped.
    EXPECT_THROW(sync.WaitFlushed(failing), CommitNotConfirmed);
    // Three calls: the two repeated waits did not flush again.
    EXPECT_EQ(calls, 3);
}

TEST(GroupSync, FlushesTheLogFileAndAMissingLogHasNothingToFlush) {
    // The process id keeps runs that happen at the same time in separate directories.
    const auto dir = std::filesystem::temp_directory_path() / ("group-sync-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto log = dir / "books.sqlite-wal";
    // Built on the path of the log file, which does not exist yet.
    GroupSync sync(log.string());
    EXPECT_NO_THROW(sync.WaitFlushed(sync.Committed()));
    std::ofstream(log) << "frames";
    EXPECT_NO_THROW(sync.WaitFlushed(sync.Committed()));
    // The log made anew under the same name is the one flushed from then on.
    std::filesystem::remove(log);
    std::ofstream(log) << "new frames";
    EXPECT_NO_THROW(sync.WaitFlushed(sync.Committed()));
    // Three flushes, one for each wait, the one with no log file included.
    EXPECT_EQ(sync.Flushes(), 3u);
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace server_test
