// quillmark-server under load, over real TLS with a new connection per call, as the client calls:
//  1. 8 clients, each logging in and fetching the chart of accounts, again and again;
//  2. the chart of accounts of a 10,000-account chart, by one client and by 8.
// Prints requests per second and the 50th and 99th percentile latencies. The books are a
// temporary SQLite file, or a PostgreSQL database when QUILLMARK_TEST_PG is set.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <spdlog/spdlog.h>

#include "server/clock.hpp"
#include "server/ops/accounts.hpp"
#include "server/ops/service.hpp"
#include "tests/support/https_client.hpp"
#include "tests/support/temp_server.hpp"
#include "wire/xml_writer.hpp"

namespace {

using Clock = std::chrono::steady_clock;

struct Samples {
    std::mutex mutex;
    std::vector<double> ms;
    void Add(double value) {
        std::lock_guard lock(mutex);
        ms.push_back(value);
    }
};

double Percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[index];
}

void Report(const char* what, Samples& samples, double seconds) {
    std::printf("  %-28s %6zu calls  %8.1f calls/s  p50 %7.2f ms  p99 %7.2f ms\n", what, samples.ms.size(),
                static_cast<double>(samples.ms.size()) / seconds, Percentile(samples.ms, 0.50),
                Percentile(samples.ms, 0.99));
}

std::string Body(const char* root, const std::string& session) {
    wire::XmlElement request(root);
    request.Add("sessionid", session);
    return request.Serialize();
}

std::string SessionOf(const pugi::xml_document& reply) {
    return reply.document_element().child("sessionid").text().get();
}

double Timed(const std::function<void()>& call) {
    const auto start = Clock::now();
    call();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Runs `clients` threads for `seconds`, each repeating `work`; returns the elapsed time.
double RunClients(int clients, double seconds, const std::function<void()>& work) {
    const auto start = Clock::now();
    const auto end = start + std::chrono::duration<double>(seconds);
    std::vector<std::thread> threads;
    for (int i = 0; i < clients; ++i) {
        threads.emplace_back([&] {
            while (Clock::now() < end) work();
        });
    }
    for (auto& thread : threads) thread.join();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void AddLargeChart(store::Database& db, int accounts) {
    store::Transaction tx(db, store::Intent::Write);
    int made = 0;
    for (long long top = 1; made < accounts; top = (top % 5) + 1) {
        // Groups of up to 99 leaves under the five top-level accounts of the standard chart.
        const long long group = ops::AddAccount(tx, top == 1 ? 1 : top + 4, "Group", "", "").id;
        for (int leaf = 0; leaf < 98 && ++made < accounts; ++leaf) {
            ops::AddAccount(tx, group, "Account " + std::to_string(made), "Description of an account", "");
        }
        ++made;
    }
    tx.Commit();
}

}  // namespace

int main() {
    spdlog::set_level(spdlog::level::warn);  // no line per request
    const std::string pg = test_support::TestPostgresUrl();
    std::printf("quillmark-server benchmark on %s, 8 clients, a new TLS connection per call\n",
                pg.empty() ? "SQLite" : "PostgreSQL");
    test_support::TempServer server(pg, {}, passwords::Cost::Interactive);
    const auto port = server.Port();
    const std::string login = "<Login><user>admin</user><password>" +
                              std::string(test_support::TempServer::kAdminPassword) + "</password></Login>";

    {
        Samples logins, charts;
        const double seconds = RunClients(8, 10.0, [&] {
            std::string session;
            logins.Add(Timed([&] { session = SessionOf(test_support::Call(port, "/Login", login)); }));
            charts.Add(Timed([&] { test_support::Call(port, "/GetChartOfAccounts", Body("GetChartOfAccounts", session)); }));
        });
        std::printf("Login + GetChartOfAccounts (standard chart, Argon2id interactive):\n");
        Report("Login", logins, seconds);
        Report("GetChartOfAccounts", charts, seconds);
        std::printf("  %-28s %8.1f pairs/s\n", "login + chart", static_cast<double>(logins.ms.size()) / seconds);
    }

    AddLargeChart(server.Database(), 10000);
    const std::string session = SessionOf(test_support::Call(port, "/Login", login));
    const std::string body = Body("GetChartOfAccounts", session);
    std::size_t replyBytes = test_support::Post(port, "/GetChartOfAccounts", body).body.size();
    std::printf("GetChartOfAccounts on a 10,010-account chart (reply %.2f MiB):\n",
                static_cast<double>(replyBytes) / (1024.0 * 1024.0));
    {
        // The operation alone, without TLS, transfer or the client's parsing.
        ops::Service service(server.Database(), {}, clock_source::SystemClock());
        Samples handled;
        const double seconds = RunClients(1, 5.0, [&] {
            handled.Add(Timed([&] { service.Handle("/GetChartOfAccounts", body, "bench"); }));
        });
        Report("in-process, no TLS", handled, seconds);
    }
    for (int clients : {1, 8}) {
        Samples charts;
        const double seconds = RunClients(clients, 10.0, [&] {
            charts.Add(Timed([&] { test_support::Call(port, "/GetChartOfAccounts", body); }));
        });
        Report(clients == 1 ? "1 client" : "8 clients", charts, seconds);
    }
    return 0;
}
