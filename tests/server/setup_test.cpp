// Setting up books: init's standard books, the demo company, and books that exist already.
#include <filesystem>
#include <tuple>
#include <vector>

#include <unistd.h>

#include <soci/sqlite3/soci-sqlite3.h>

#include "server/passwords.hpp"
#include "server/setup.hpp"
#include "server/tools/check.hpp"
#include "tests/server/server_fixture.hpp"

namespace server_test {
namespace {

// ServerTest unchanged; its SetUp has already made the books, as the first check confirms.
class Setup : public ServerTest {};

TEST_P(Setup, BooksAreSetUpOnlyOnce) {
    EXPECT_TRUE(setup::BooksExist(Server().Database()));
    try {
        // A second CreateBooks on existing books must throw, whatever password it brings.
        setup::CreateBooks(Server().Database(), {"another-password", passwords::Cost::Minimum, false}, 0);
        ADD_FAILURE() << "made the books twice";
    } catch (const std::runtime_error& e) {
        // The exact message callers see on a repeated setup.
        EXPECT_STREQ(e.what(), "These books are set up already.");
    }
    // The fixture's admin password still logs in, so the refused attempt changed nothing.
    EXPECT_FALSE(Admin().empty());  // the first admin password still works
}

// An empty SQLite file without a server, so CreateBooks itself can be tried on books that do not
// exist yet; the folder is named after the process id.
class FreshBooks : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() / ("quillmark-setup-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
        passwords::Initialise();
        db_ = std::make_unique<store::Database>((dir_ / "books.sqlite").string(), 1);
    }
    void TearDown() override {
        // The database is closed before its folder is removed.
        db_.reset();
        std::filesystem::remove_all(dir_);
    }
    // Counts the accounts table's rows; zero means no books were written.
    int Accounts() {
        store::Transaction tx(*db_, store::Intent::Read);
        int count = 0;
        tx.Sql() << "SELECT COUNT(*) FROM accounts", soci::into(count);
        return count;
    }

    std::filesystem::path dir_;
    std::unique_ptr<store::Database> db_;
};

TEST_F(FreshBooks, AShortAdminPasswordLeavesTheBooksEmpty) {
    // A too-short admin password throws and leaves no accounts and no books, so creation is all or
    // nothing.
    EXPECT_THROW(setup::CreateBooks(*db_, {"short", passwords::Cost::Minimum, false}, 0), std::runtime_error);
    EXPECT_FALSE(setup::BooksExist(*db_));
    EXPECT_EQ(Accounts(), 0);
}

TEST_F(FreshBooks, AGeneratedAdminPasswordIsLongAndWorks) {
    // An empty password makes CreateBooks generate one and return it.
    const auto password = setup::CreateBooks(*db_, {"", passwords::Cost::Minimum, false}, 0);
    EXPECT_GE(password.size(), 12u);
    store::Transaction tx(*db_, store::Intent::Read);
    std::string hash;
    tx.Sql() << "SELECT password_hash FROM users WHERE username = 'admin'", soci::into(hash);
    // The returned password verifies against the stored hash of the admin user.
    EXPECT_TRUE(passwords::Verify(password, hash));
    // rfind from position 0 tests only the prefix: the hash is stored in Argon2id's encoded form.
    EXPECT_EQ(hash.rfind("$argon2id$", 0), 0u);
}

TEST_F(FreshBooks, DemoBooksHaveACompanyCustomersSuppliersAndBalancedOpenings) {
    // The third field set to true asks for the demo company.
    setup::CreateBooks(*db_, {"demo-password", passwords::Cost::Minimum, true}, 0);
    store::Transaction tx(*db_, store::Intent::Read);
    std::string company;
    tx.Sql() << "SELECT value FROM options WHERE name = 'companyname'", soci::into(company);
    EXPECT_FALSE(company.empty());
    int customers = 0, suppliers = 0;
    long long debits = 0, credits = 0;
    // Customers sit under codes 1-2-, suppliers under 2-1-.
    tx.Sql() << "SELECT COUNT(*) FROM accounts WHERE code LIKE '1-2-%'", soci::into(customers);
    tx.Sql() << "SELECT COUNT(*) FROM accounts WHERE code LIKE '2-1-%'", soci::into(suppliers);
    tx.Sql() << "SELECT SUM(opening_debit), SUM(opening_credit) FROM accounts", soci::into(debits), soci::into(credits);
    EXPECT_GT(customers, 0);
    EXPECT_GT(suppliers, 0);
    EXPECT_GT(debits, 0);
    // Opening balances are positive and their debits and credits total the same.
    EXPECT_EQ(debits, credits);
}

// Runs the Setup tests once per back end.
QUILLMARK_ON_EVERY_BACKEND(Setup);

}  // namespace
}  // namespace server_test

namespace server_test {
namespace {

// Books made before audit entries carried their generation get them from the restores recorded
// among them when they are brought up to date, and the trail stays unchangeable afterwards.
TEST(Migrations, EarlierRestoresNumberTheGenerationsOfExistingEntries) {
    // SQLite only: the books are rewound by hand to an older schema and reopened.
    const auto dir = std::filesystem::temp_directory_path() / ("quillmark-migrate-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto file = (dir / "books.sqlite").string();
    { store::Database db(file, 1); }
    {
        // Back to the schema before generations, with a trail of two restores.
        soci::session sql(*soci::factory_sqlite3(), "db=\"" + file + "\"");
        // Dropping migration 4's record makes the next open run it again; the lines after undo
        // what it had added.
        sql << "DELETE FROM schema_migrations WHERE version = 4";
        sql << "DELETE FROM counters WHERE name IN ('logins', 'generation')";
        sql << "DROP TABLE known_logins";
        sql << "DROP TABLE backup_origin";
        sql << "ALTER TABLE audit_log DROP COLUMN generation";
        // Restores at ids 2 and 5; each entry's expected generation counts the restores up to and
        // including it: 0, 1, 1, 1, 2, 2.
        const char* actions[] = {"create", "restore", "create", "modify", "restore", "create"};
        for (int id = 1; id <= 6; ++id) {
            const std::string action = actions[id - 1];
            sql << "INSERT INTO audit_log (id, at, user_id, user_name, action, subject, content_before, content_after)"
                   " VALUES (:id, 0, 1, 'admin', :a, 'DV-1', '', '')",
                soci::use(id), soci::use(action);
        }
        // The audit counter matches the six ids inserted by hand.
        sql << "UPDATE counters SET value = 6 WHERE name = 'audit'";
    }
    store::Database db(file, 1);
    store::Transaction tx(db, store::Intent::Write);
    std::vector<long long> generations(6);
    tx.Sql() << "SELECT generation FROM audit_log ORDER BY id", soci::into(generations);
    EXPECT_EQ(generations, (std::vector<long long>{0, 1, 1, 1, 2, 2}));
    long long counter = 0;
    tx.Sql() << "SELECT value FROM counters WHERE name = 'generation'", soci::into(counter);
    // The generation counter ends at the number of restores found, 2.
    EXPECT_EQ(counter, 2);
    // After the migration any change to the trail throws.
    EXPECT_ANY_THROW(tx.Sql() << "UPDATE audit_log SET subject = 'x' WHERE id = 1");
    tx.Commit();
    std::filesystem::remove_all(dir);
}


// Books made before the running totals were kept in key order get them moved into the new table
// unchanged when they are brought up to date, and stay sound.
TEST(Migrations, RunningTotalsMoveIntoKeyOrderUnchanged) {
    const auto dir = std::filesystem::temp_directory_path() / ("quillmark-cluster-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto file = (dir / "books.sqlite").string();
    using Row = std::tuple<long long, long long, long long, long long, long long, long long>;
    // Reads all of balance_days in key order as tuples, so contents before and after can be
    // compared whole.
    const auto rows = [](soci::session& sql) {
        std::vector<Row> out;
        Row r;
        soci::statement st = (sql.prepare << "SELECT account_id, day, debit, credit, cum_debit, cum_credit"
                                             " FROM balance_days ORDER BY account_id, day",
                              soci::into(std::get<0>(r)), soci::into(std::get<1>(r)), soci::into(std::get<2>(r)),
                              soci::into(std::get<3>(r)), soci::into(std::get<4>(r)), soci::into(std::get<5>(r)));
        st.execute();
        while (st.fetch()) out.push_back(r);
        return out;
    };
    std::vector<Row> before;
    {
        store::Database db(file, 1);
        // Demo books give many accounts moving on many days, enough rows to exercise the move.
        setup::CreateBooks(db, {"demo-password-1", passwords::Cost::Minimum, true}, 1781000000);
    }
    {
        // Back to running totals in a table of their own order, with the index of their key.
        soci::session sql(*soci::factory_sqlite3(), "db=\"" + file + "\"");
        before = rows(sql);
        // Rebuilds the table as an ordinary rowid table keyed on account and day, copies the rows,
        // drops the old one and takes its name.
        sql << "CREATE TABLE balance_days_rowid (account_id INTEGER NOT NULL REFERENCES accounts (id),"
               " day INTEGER NOT NULL, debit BIGINT NOT NULL, credit BIGINT NOT NULL,"
               " cum_debit BIGINT NOT NULL, cum_credit BIGINT NOT NULL, PRIMARY KEY (account_id, day))";
        sql << "INSERT INTO balance_days_rowid SELECT account_id, day, debit, credit, cum_debit, cum_credit"
               " FROM balance_days";
        sql << "DROP TABLE balance_days";
        sql << "ALTER TABLE balance_days_rowid RENAME TO balance_days";
        // Dropping migration 6's record makes the next open move the table again.
        sql << "DELETE FROM schema_migrations WHERE version = 6";
    }
    ASSERT_GT(before.size(), 100u) << "the demo books move many accounts on many days";
    store::Database db(file, 1);
    {
        store::Transaction tx(db, store::Intent::Read);
        std::string table;
        tx.Sql() << "SELECT sql FROM sqlite_master WHERE name = 'balance_days'", soci::into(table);
        // The stored CREATE statement shows the migrated table is kept in key order.
        EXPECT_NE(table.find("WITHOUT ROWID"), std::string::npos) << table;
        // Every row, including the running totals, is unchanged by the move.
        EXPECT_EQ(rows(tx.Sql()), before);
        tx.Commit();
    }
    // CheckBooks lists problems found; an empty list means the migrated books are sound.
    const auto problems = tools::CheckBooks(db);
    EXPECT_TRUE(problems.empty()) << problems.front();
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace server_test
