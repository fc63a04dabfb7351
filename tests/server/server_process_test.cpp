// quillmark-server as its own process, started and stopped as an administrator does: how promptly
// its replies travel, and several servers on one PostgreSQL database.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <random>

#include <gtest/gtest.h>

#include "server/ops/accounts.hpp"
#include "server/store/database.hpp"
#include "tests/server/server_fixture.hpp"
#include "tests/support/https_client.hpp"
#include "tests/support/server_process.hpp"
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

}  // namespace
}  // namespace server_test
