// quillmark-server as its own process, started and stopped as an administrator does: how promptly
// its replies travel, and several servers on one PostgreSQL database.
#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <random>
#include <thread>

#include <soci/postgresql/soci-postgresql.h>

#include <gtest/gtest.h>

#include "server/ops/accounts.hpp"
#include "server/store/database.hpp"
#include "tests/server/server_fixture.hpp"
#include "tests/support/https_client.hpp"
#include "tests/support/server_process.hpp"
#include "tests/support/temp_server.hpp"
#include "wire/form_body.hpp"

namespace server_test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kPassword = "process-password-1";

// A folder of its own, removed afterwards.
class TempDir {
public:
    TempDir() : path_(fs::temp_directory_path() / ("quillmark-process-" + std::to_string(std::random_device()()))) {
        fs::create_directories(path_);
    }
    ~TempDir() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const fs::path& Path() const { return path_; }

private:
    fs::path path_;
};

void RunOrFail(const std::vector<std::string>& arguments) {
    std::string output;
    ASSERT_EQ(test_support::RunServerCommand(arguments, output), 0) << output;
}

std::string LoginOn(unsigned short port) {
    const auto reply = test_support::Call(port, "/Login", Request("Login", {{"user", "admin"}, {"password", kPassword}})
                                                              .Serialize());
    EXPECT_EQ(Text(reply, "isSuccess"), "1") << Text(reply, "error");
    return Text(reply, "sessionid");
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double Least(const std::vector<double>& values) { return *std::min_element(values.begin(), values.end()); }

// Small TCP segments held back (Nagle's algorithm waiting for the peer's delayed acknowledgement)
// stall a reply by about 40 ms: after the TLS session tickets, or between the TLS records of a
// reply of a few records. Judged against the same server's no-op call in the same run, since the
// machine's speed varies: without the stall a no-op's request-to-reply time is of the order of its
// handshake, and a larger reply's transfer takes less than a whole no-op call; with it, 40 ms more.
TEST(ServerProcess, RepliesArriveWithoutWaitingForAcknowledgements) {
    TempDir dir;
    const std::string data = dir.Path().string();
    RunOrFail({"init", "--data-dir", data, "--admin-password", kPassword});
    {
        // A chart whose reply spans three TLS records (of 16 KiB).
        store::Database db((dir.Path() / "books.sqlite").string(), 1);
        store::Transaction tx(db, store::Intent::Write);
        for (int i = 0; i < 250; ++i) ops::AddAccount(tx, 10, "Expense account " + std::to_string(i), "", "");
        tx.Commit();
    }
    test_support::ServerProcess server({"--data-dir", data}, dir.Path() / "server.log");
    const std::string session = LoginOn(server.Port());
    const auto body = [&](const char* root) {
        return wire::FormEncodeBody(Request(root, {{"sessionid", session}}).Serialize());
    };
    std::vector<double> handshakes, noopReplies, noopCalls, largeTransfers;
    std::size_t largeBytes = 0;
    for (int i = 0; i < 15; ++i) {
        const auto noop = test_support::TimedPost(server.Port(), "/GetOptions", body("GetOptions"));
        ASSERT_EQ(noop.reply.status, 200u);
        handshakes.push_back(noop.handshakeDoneMs);
        noopReplies.push_back(noop.lastByteMs - noop.requestSentMs);
        noopCalls.push_back(noop.lastByteMs);
        const auto large = test_support::TimedPost(server.Port(), "/GetChartOfAccounts", body("GetChartOfAccounts"));
        ASSERT_EQ(large.reply.status, 200u);
        largeBytes = large.reply.body.size();
        largeTransfers.push_back(large.lastByteMs - large.firstByteMs);
    }
    ASSERT_GT(largeBytes, 33u * 1024);
    ASSERT_LT(largeBytes, 48u * 1024);
    std::printf("no-op: handshake %.2f ms (least %.2f), request to reply %.2f ms (least %.2f), whole call %.2f ms; "
                "large reply's transfer %.2f ms\n",
                Median(handshakes), Least(handshakes), Median(noopReplies), Least(noopReplies), Median(noopCalls),
                Median(largeTransfers));
    // The ticket stall strikes about every other call, depending on which packet goes first.
    const double handshake = Median(handshakes);
    const auto stalled = std::count_if(noopReplies.begin(), noopReplies.end(),
                                       [&](double ms) { return ms > 2 * handshake + 2; });
    EXPECT_LE(stalled, static_cast<long>(noopReplies.size() / 4));
    EXPECT_LT(Median(largeTransfers), Median(noopCalls) + 1);
    EXPECT_EQ(server.Stop(), 0);
}


// Books of their own in the test PostgreSQL database: a schema made for the test and dropped after.
class PostgresSchema {
public:
    explicit PostgresSchema(std::string url) : url_(std::move(url)) {
        name_ = "quillmark_two_" + std::to_string(std::random_device()());
        Run("CREATE SCHEMA " + name_);
    }
    ~PostgresSchema() {
        try {
            Run("DROP SCHEMA " + name_ + " CASCADE");
        } catch (...) {
            // Left behind in a throwaway test database.
        }
    }
    // The URL the servers open: the test database with this schema first on the search path.
    std::string Url() const {
        return url_ + (url_.find('?') == std::string::npos ? "?" : "&") + "options=-csearch_path%3D" + name_;
    }

private:
    void Run(const std::string& statement) {
        soci::session sql(*soci::factory_postgresql(), url_);
        sql << "SET client_min_messages TO WARNING";
        sql << statement;
    }
    std::string url_;
    std::string name_;
};

wire::XmlElement DebitOrCredit(const std::string& session, const std::string& kind, const std::string& amount) {
    wire::XmlElement request(kind == "dv" ? "CreateDebitVoucher" : "CreateCreditVoucher");
    request.Add("sessionid", session).Add("date", "3/14/2026").Add("description", "Through two servers");
    request.AddGroup("details").AddGroup("detail").Add("acccode", kind == "dv" ? "5" : "4").Add("description", "")
        .Add("amount", amount);
    return request;
}

pugi::xml_document CallOn(unsigned short port, const wire::XmlElement& request) {
    return test_support::Call(port, "/" + request.Name(), request.Serialize());
}

// Two servers on one PostgreSQL database, as behind a TCP load balancer: the client's calls land
// on either. Everything a call leaves behind (session, voucher numbers, backups) is seen by both.
TEST(ServerProcess, TwoServersShareOneDatabase) {
    if (test_support::TestPostgresUrl().empty()) {
        GTEST_SKIP() << "QUILLMARK_TEST_PG is not set: two servers need a PostgreSQL database";
    }
    PostgresSchema schema(test_support::TestPostgresUrl());
    TempDir dir;
    const std::string url = schema.Url();
    const std::string backups = (dir.Path() / "shared-backups").string();
    RunOrFail({"init", "--data-dir", (dir.Path() / "a").string(), "--database", url, "--admin-password", kPassword});
    test_support::ServerProcess a({"--data-dir", (dir.Path() / "a").string(), "--database", url, "--backup-dir", backups},
                                  dir.Path() / "a.log");
    test_support::ServerProcess b({"--data-dir", (dir.Path() / "b").string(), "--database", url, "--backup-dir", backups},
                                  dir.Path() / "b.log");
    const std::array<unsigned short, 2> ports{a.Port(), b.Port()};

    // A session made on one server works on the other.
    const std::string session = LoginOn(a.Port());
    ASSERT_FALSE(session.empty());
    const auto options = CallOn(b.Port(), Request("GetOptions", {{"sessionid", session}}));
    EXPECT_EQ(Text(options, "isSuccess"), "1") << Text(options, "error");

    // Saves through both at once: each kind's numbers run from 1 without a gap or a repeat.
    constexpr int kClients = 4;
    constexpr int kSavesPerKind = 6;
    std::mutex guard;
    std::map<std::string, std::vector<std::string>> issued;
    std::vector<std::string> failures;
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c) {
        clients.emplace_back([&, c] {
            for (int i = 0; i < 2 * kSavesPerKind; ++i) {
                const std::string kind = (i + c) % 2 ? "dv" : "cv";
                try {
                    const auto reply = CallOn(ports[(i + c) % 2 == 0 ? 0 : 1],
                                              DebitOrCredit(session, kind, std::to_string(c * 100 + i + 1)));
                    std::lock_guard lock(guard);
                    if (Text(reply, "isSuccess") == "1") {
                        issued[kind].push_back(Text(reply, "voucherno"));
                    } else {
                        failures.push_back(Text(reply, "error"));
                    }
                } catch (const std::exception& e) {
                    std::lock_guard lock(guard);
                    failures.push_back(e.what());
                }
            }
        });
    }
    for (auto& client : clients) client.join();
    ASSERT_TRUE(failures.empty()) << failures.front();
    for (const auto& [kind, prefix] : {std::pair<std::string, std::string>{"dv", "DV-"}, {"cv", "CV-"}}) {
        auto numbers = issued[kind];
        std::sort(numbers.begin(), numbers.end(), [](const std::string& x, const std::string& y) {
            return std::stoi(x.substr(3)) < std::stoi(y.substr(3));
        });
        std::vector<std::string> expected;
        for (int n = 1; n <= kClients * kSavesPerKind; ++n) expected.push_back(prefix + std::to_string(n));
        EXPECT_EQ(numbers, expected) << kind;
    }

    // A backup made through one is listed and restored through the other, and the first then
    // serves the restored books.
    const auto made = CallOn(a.Port(), Request("RequestBackup", {{"sessionid", session}}));
    ASSERT_EQ(Text(made, "isSuccess"), "1") << Text(made, "error");
    const std::string name = Text(made, "name");
    const auto listed = CallOn(b.Port(), Request("GetBackups", {{"sessionid", session}}));
    std::vector<std::string> names;
    for (auto backup : listed.document_element().child("Backups").children("Backup")) {
        names.push_back(backup.child("name").text().get());
    }
    EXPECT_EQ(names, std::vector<std::string>{name});
    const auto later = CallOn(a.Port(), DebitOrCredit(session, "dv", "9.99"));
    ASSERT_EQ(Text(later, "voucherno"), "DV-" + std::to_string(kClients * kSavesPerKind + 1));
    const auto restored = CallOn(b.Port(), Request("RequestRestore", {{"sessionid", session}, {"restore", name}}));
    ASSERT_EQ(Text(restored, "isSuccess"), "1") << Text(restored, "error");
    const auto gone = CallOn(a.Port(), Request("FetchVoucher", {{"sessionid", session},
                                                                {"voucherno", Text(later, "voucherno")},
                                                                {"vtype", "dv"}}));
    EXPECT_EQ(Text(gone, "isSuccess"), "0");
    const auto again = CallOn(a.Port(), DebitOrCredit(session, "dv", "1.00"));
    EXPECT_EQ(Text(again, "voucherno"), Text(later, "voucherno"));

    EXPECT_EQ(a.Stop(), 0);
    EXPECT_EQ(b.Stop(), 0);
    std::string output;
    EXPECT_EQ(test_support::RunServerCommand({"check", "--data-dir", (dir.Path() / "a").string(), "--database", url},
                                             output),
              0)
        << output;
}

}  // namespace
}  // namespace server_test
