// What PostgreSQL needs beyond what both back ends share: reads that see one state of the books,
// connections that come back after the database server restarts, and edits that wait for a
// restore. The lock test runs on SQLite too.
#include <atomic>
#include <future>
#include <thread>
#include <vector>

#include <soci/postgresql/soci-postgresql.h>

#include "tests/server/books_fixture.hpp"

namespace server_test {
namespace {

using namespace std::chrono_literals;

class Postgres : public BooksTest {
protected:
    void SetUp() override {
        if (GetParam() != "postgresql") GTEST_SKIP() << "PostgreSQL only";
        BooksTest::SetUp();
    }
};

// A trial balance runs several statements; a voucher committed between them must not show in
// some and not in others.
TEST_P(Postgres, AReadSeesOneStateOfTheBooksThroughout) {
    Saved("dv", "1/5/2026", "", {{"5", "", "100"}});
    store::Transaction read(Server().Database(), store::Intent::Read);
    long long before = 0;
    read.Sql() << "SELECT COALESCE(SUM(debit), 0) FROM postings", soci::into(before);
    Saved("dv", "1/6/2026", "", {{"5", "", "7"}});  // committed meanwhile
    long long sum = 0, days = 0;
    read.Sql() << "SELECT COALESCE(SUM(debit), 0) FROM postings", soci::into(sum);
    read.Sql() << "SELECT COALESCE(SUM(debit), 0) FROM balance_days", soci::into(days);
    EXPECT_EQ(sum, before);
    EXPECT_EQ(days, before);
    EXPECT_ANY_THROW(read.Sql() << "UPDATE options SET value = 'x' WHERE name = 'companyname'");
}

QUILLMARK_ON_EVERY_BACKEND(Postgres);

// The database server going away (a restart, a failover) breaks every pooled connection; the
// next request on each must connect again instead of failing until the service restarts. The
// statements each connection kept prepared went with the server's sessions and are prepared anew.
TEST(PostgresRestart, ConnectionsComeBackAfterTheServerDroppedThem) {
    const std::string url = test_support::TestPostgresUrl();
    if (url.empty()) GTEST_SKIP() << "QUILLMARK_TEST_PG is not set";
    const std::string name = "quillmark_restart_" + std::to_string(::getpid());
    const std::string tagged = url + (url.find('?') == std::string::npos ? "?" : "&") + "application_name=" + name;
    test_support::TempServer server(tagged);
    const auto login = [&] {
        return test_support::Call(server.Port(), "/Login",
                                  Request("Login", {{"user", "admin"}, {"password", test_support::TempServer::kAdminPassword}})
                                      .Serialize());
    };
    const std::string session = Text(login(), "sessionid");
    ASSERT_FALSE(session.empty());
    const auto getOptions = [&] {
        return test_support::Call(server.Port(), "/GetOptions", Request("GetOptions", {{"sessionid", session}}).Serialize());
    };
    // More requests than pooled connections, side by side, so that every connection keeps some.
    {
        std::vector<std::future<pugi::xml_document>> before;
        for (int i = 0; i < 24; ++i) before.push_back(std::async(std::launch::async, getOptions));
        for (auto& reply : before) ASSERT_TRUE(Succeeded(reply.get()));
    }
    {
        soci::session admin(*soci::factory_postgresql(), url);
        int ended = 0;
        admin << "SELECT COUNT(pg_terminate_backend(pid)) FROM pg_stat_activity WHERE application_name = :n",
            soci::use(name), soci::into(ended);
        ASSERT_GT(ended, 0);
    }
    // More requests than pooled connections, so every connection is tried.
    for (int i = 0; i < 12; ++i) {
        const auto reply = getOptions();
        ASSERT_TRUE(Succeeded(reply)) << i << ": " << Text(reply, "error");
    }
    EXPECT_TRUE(Succeeded(login()));
}

class RestoreLock : public BooksTest {};

// A restore holds the account lock while it replaces the books; changes to the options and the
// chart take it too, so they wait instead of landing on books about to be replaced.
TEST_P(RestoreLock, OptionsAndAccountEditsWaitForARestoreInProgress) {
    const std::string session = Admin();
    const std::string account = AddAccount("10", "Rent");
    wire::XmlElement options("ModifyOptions");
    options.AddGroup("Options").Add("companyname", "Edited").Add("acccash", "1-1-1").Add("acccashbank", "")
        .Add("accreceiveable", "").Add("accpayable", "");
    options.Add("sessionid", session);
    const std::vector<std::pair<std::string, std::string>> edits{
        {"/ModifyOptions", options.Serialize()},
        {"/ModifyAccount", Request("ModifyAccount", {{"sessionid", session}, {"acccode", account},
                                                     {"name", "Office rent"}, {"description", ""}})
                               .Serialize()},
    };
    for (const auto& [path, body] : edits) {
        auto restore = std::make_unique<store::Transaction>(Server().Database(), store::Intent::Write);
        restore->Lock("account");
        std::atomic<bool> done{false};
        auto edit = std::async(std::launch::async, [&, path = path, body = body] {
            auto reply = test_support::Call(Server().Port(), path, body);
            done = true;
            return reply;
        });
        std::this_thread::sleep_for(500ms);
        EXPECT_FALSE(done) << path << " did not wait for the restore";
        restore->Commit();
        restore.reset();
        EXPECT_TRUE(Succeeded(edit.get())) << path;
    }
}

QUILLMARK_ON_EVERY_BACKEND(RestoreLock);

}  // namespace
}  // namespace server_test
