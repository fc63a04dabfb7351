// Statements kept prepared on SQLite connections: the same results as statements prepared anew,
// nothing left open between runs, and failures that leave the connection usable.
#include "server/store/kept_statements.hpp"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>
#include <soci/sqlite3/soci-sqlite3.h>

#include "server/store/database.hpp"

namespace server_test {
namespace {

namespace fs = std::filesystem;

class KeptStatements : public ::testing::Test {
protected:
    KeptStatements()
        : dir_(fs::temp_directory_path() / ("quillmark-kept-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        db_ = std::make_unique<store::Database>((dir_ / "books.sqlite").string(), 2);
        store::Transaction tx(*db_, store::Intent::Write);
        tx.Sql() << "CREATE TABLE kept_probe (id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE)";
        tx.Commit();
    }
    ~KeptStatements() override {
        db_.reset();
        fs::remove_all(dir_);
    }
    static bool Insert(store::Transaction& tx, long long id, const std::string& name) {
        return store::RunKept(tx.Sql(), "INSERT INTO kept_probe (id, name) VALUES (:i, :n)", soci::use(id),
                              soci::use(name));
    }
    static std::optional<std::string> NameOf(store::Transaction& tx, long long id) {
        std::string name;
        if (!store::RunKept(tx.Sql(), "SELECT name FROM kept_probe WHERE id = :i", soci::use(id), soci::into(name))) {
            return std::nullopt;
        }
        return name;
    }

    fs::path dir_;
    std::unique_ptr<store::Database> db_;
};

// One kept statement per text, run with new bindings each time, found rows and missing ones
// alike; a statement built for a number of rows is kept once per form.
TEST_F(KeptStatements, RunWithNewBindingsEachTimeAndAreKeptOncePerText) {
    store::Transaction tx(*db_, store::Intent::Write);
    store::KeptStatements* kept = store::Transaction::KeptFor(tx.Sql());
    ASSERT_NE(kept, nullptr);
    const std::size_t before = kept->Size();
    for (long long id = 1; id <= 50; ++id) Insert(tx, id, "name " + std::to_string(id));
    for (long long id = 0; id <= 51; ++id) {
        const auto name = NameOf(tx, id);
        if (id == 0 || id == 51) {
            EXPECT_FALSE(name) << id;
        } else {
            EXPECT_EQ(name, "name " + std::to_string(id));
        }
    }
    long long count = 0;
    const long long low = 10, high = 19;
    store::RunKeptWith(tx.Sql(), "SELECT COUNT(*) FROM kept_probe WHERE id BETWEEN :a AND :b",
                       [&](soci::statement& st) {
                           st.exchange(soci::use(low, "a"));
                           st.exchange(soci::use(high, "b"));
                           st.exchange(soci::into(count));
                       });
    EXPECT_EQ(count, 10);
    // A query of many rows, run again with other bindings; a run that finds none calls nothing.
    for (const auto& [low2, high2] : {std::pair{5LL, 7LL}, std::pair{48LL, 60LL}, std::pair{70LL, 80LL}}) {
        std::vector<std::string> names;
        std::string name;
        store::RunKeptRows(
            tx.Sql(), "SELECT name FROM kept_probe WHERE id BETWEEN :a AND :b ORDER BY id",
            [&](soci::statement& st) {
                st.exchange(soci::use(low2, "a"));
                st.exchange(soci::use(high2, "b"));
                st.exchange(soci::into(name));
            },
            [&] { names.push_back(name); });
        std::vector<std::string> expected;
        for (long long id = low2; id <= std::min(high2, 50LL); ++id) expected.push_back("name " + std::to_string(id));
        EXPECT_EQ(names, expected) << low2;
    }
    EXPECT_EQ(kept->Size(), before + 4);
    tx.Commit();
}

// A read left on the first of many rows is reset when the call returns: once the transaction
// ends, nothing of it holds the log, and a checkpoint can take every page back into the file.
TEST_F(KeptStatements, ARunLeavesNoReadOpenBehindIt) {
    {
        store::Transaction tx(*db_, store::Intent::Write);
        for (long long id = 1; id <= 20; ++id) Insert(tx, id, "n" + std::to_string(id));
        tx.Commit();
    }
    {
        store::Transaction read(*db_, store::Intent::Read);
        std::string first;
        ASSERT_TRUE(store::RunKept(read.Sql(), "SELECT name FROM kept_probe ORDER BY id", soci::into(first)));
        EXPECT_EQ(first, "n1");
        read.Commit();
        // The same connection, after its transaction, as the next request on it would be.
        store::Transaction write(*db_, store::Intent::Write);
        Insert(write, 21, "n21");
        write.Commit();
    }
    store::Transaction tx(*db_, store::Intent::Write);
    tx.Commit();
    soci::session probe(*soci::factory_sqlite3(), "db=\"" + (dir_ / "books.sqlite").string() + "\"");
    int busy = -1, logged = -1, moved = -1;
    probe << "PRAGMA wal_checkpoint(TRUNCATE)", soci::into(busy), soci::into(logged), soci::into(moved);
    EXPECT_EQ(busy, 0);
}

// A run that fails (a broken constraint, a missing table) throws and leaves the statement and
// the connection fit for the next run; what the transaction did before is undone as ever.
TEST_F(KeptStatements, AFailedRunLeavesTheConnectionUsable) {
    {
        store::Transaction tx(*db_, store::Intent::Write);
        Insert(tx, 1, "one");
        EXPECT_THROW(Insert(tx, 2, "one"), soci::soci_error);
        EXPECT_THROW(store::RunKept(tx.Sql(), "SELECT nothing FROM no_such_table"), soci::soci_error);
        Insert(tx, 3, "three");
        // Not committed: both rows go.
    }
    store::Transaction tx(*db_, store::Intent::Write);
    EXPECT_FALSE(NameOf(tx, 1));
    EXPECT_FALSE(NameOf(tx, 3));
    Insert(tx, 2, "one");
    EXPECT_EQ(NameOf(tx, 2), "one");
    tx.Commit();
}

// The tables a kept statement reads may change under it (a migration, a restore): SQLite prepares
// it again by itself.
TEST_F(KeptStatements, AChangedTableIsReadAfresh) {
    store::Transaction tx(*db_, store::Intent::Write);
    Insert(tx, 1, "one");
    EXPECT_EQ(NameOf(tx, 1), "one");
    tx.Sql() << "ALTER TABLE kept_probe RENAME TO kept_old";
    tx.Sql() << "CREATE TABLE kept_probe (id INTEGER PRIMARY KEY, extra INTEGER, name TEXT NOT NULL UNIQUE)";
    tx.Sql() << "INSERT INTO kept_probe (id, extra, name) VALUES (1, 7, 'renewed')";
    EXPECT_EQ(NameOf(tx, 1), "renewed");
    tx.Commit();
}

// Only the innermost transaction of a thread runs kept statements; an outer one's connection, or
// one outside any transaction, runs each statement once as before. Past the limit, new texts are
// run once and not kept.
TEST_F(KeptStatements, KeptOnlyForTheInnermostTransactionAndUpToTheLimit) {
    store::Transaction outer(*db_, store::Intent::Read);
    EXPECT_NE(store::Transaction::KeptFor(outer.Sql()), nullptr);
    {
        store::Transaction inner(*db_, store::Intent::Write);
        EXPECT_EQ(store::Transaction::KeptFor(outer.Sql()), nullptr);
        store::KeptStatements* kept = store::Transaction::KeptFor(inner.Sql());
        ASSERT_NE(kept, nullptr);
        for (std::size_t i = 0; i != store::KeptStatements::kLimit + 10; ++i) {
            long long value = 0;
            ASSERT_TRUE(store::RunKept(inner.Sql(), "SELECT " + std::to_string(i), soci::into(value)));
            EXPECT_EQ(value, static_cast<long long>(i));
        }
        EXPECT_EQ(kept->Size(), store::KeptStatements::kLimit);
        Insert(inner, 1, "one");
        inner.Commit();
    }
    EXPECT_NE(store::Transaction::KeptFor(outer.Sql()), nullptr);
    outer.Commit();
    soci::session plain(*soci::factory_sqlite3(), "db=\"" + (dir_ / "books.sqlite").string() + "\"");
    EXPECT_EQ(store::Transaction::KeptFor(plain), nullptr);
    std::string name;
    EXPECT_TRUE(store::RunKept(plain, "SELECT name FROM kept_probe WHERE id = 1", soci::into(name)));
    EXPECT_EQ(name, "one");
}

// SQLite writers take turns on one connection of their own, whose kept statements they share; a
// reader has a connection of the pool. Once a writer has committed, the connection is the next
// writer's, and its transaction refuses to be used.
TEST_F(KeptStatements, WritersTakeTurnsOnOneConnectionAndLeaveItAtTheirCommit) {
    store::KeptStatements* writers = nullptr;
    {
        store::Transaction first(*db_, store::Intent::Write);
        writers = store::Transaction::KeptFor(first.Sql());
        Insert(first, 1, "one");
        first.Commit();
        EXPECT_THROW(first.Sql(), std::logic_error);
    }
    {
        store::Transaction read(*db_, store::Intent::Read);
        EXPECT_NE(store::Transaction::KeptFor(read.Sql()), writers);
        EXPECT_EQ(NameOf(read, 1), "one");
        read.Commit();
        EXPECT_NO_THROW(read.Sql());
    }
    store::Transaction second(*db_, store::Intent::Write);
    EXPECT_EQ(store::Transaction::KeptFor(second.Sql()), writers);
    EXPECT_EQ(NameOf(second, 1), "one");
    second.Commit();
}

}  // namespace
}  // namespace server_test
