#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include <boost/asio/ssl/context.hpp>

#include "server/http/server.hpp"
#include "server/ops/service.hpp"
#include "server/store/database.hpp"

namespace test_support {

// quillmark-server running inside the test process on a free loopback port, over fresh books
// made by `init` (admin holds every role). The books are a SQLite file in a temporary folder,
// or, given a PostgreSQL URL, a schema of their own in that database; both vanish afterwards.
// Time is a test clock that only moves when told to.
class TempServer {
public:
    static constexpr const char* kAdminPassword = "admin-password-1";

    // Passwords are hashed at `cost`; the default here is the minimum, so that tests can make
    // many users quickly.
    // With `demo`, the books are the demo company's (chart, customers, suppliers, about six months
    // of vouchers) instead of fresh ones.
    explicit TempServer(const std::string& postgresUrl = {}, http::Limits limits = {},
                        passwords::Cost cost = passwords::Cost::Minimum, bool demo = false);
    ~TempServer();
    TempServer(const TempServer&) = delete;
    TempServer& operator=(const TempServer&) = delete;

    unsigned short Port() const { return server_->Port(); }
    store::Database& Database() { return *db_; }
    // What the server's books were opened from: the SQLite file or the PostgreSQL URL.
    const std::string& Target() const { return target_; }
    std::int64_t Now() const { return *now_; }
    // The operations themselves, for calls that must seem to come from another address.
    ops::Service& Service() { return *service_; }
    // The folder of the books file (SQLite), the certificate and the backups.
    const std::filesystem::path& Folder() const { return dir_; }
    void AdvanceClock(std::int64_t seconds) { *now_ += seconds; }
    // Runs on the server's worker after each operation, before its reply goes out (set it while
    // no request is under way).
    void SetBeforeReply(std::function<void(std::string_view path)> hook) { *beforeReply_ = std::move(hook); }
    // Graceful stop, as on SIGTERM; returns when the server has finished.
    void Stop();

private:
    std::filesystem::path dir_;
    std::string postgresUrl_;
    std::string schema_;
    std::string target_;
    std::shared_ptr<std::atomic<std::int64_t>> now_;
    std::shared_ptr<std::function<void(std::string_view)>> beforeReply_ =
        std::make_shared<std::function<void(std::string_view)>>();
    std::unique_ptr<store::Database> db_;
    std::unique_ptr<boost::asio::ssl::context> tls_;
    std::unique_ptr<ops::Service> service_;
    std::unique_ptr<http::Server> server_;
};

// The PostgreSQL URL the tests may use (environment QUILLMARK_TEST_PG), or empty.
std::string TestPostgresUrl();

}  // namespace test_support
