/*
 * Builds a complete server inside the test process. It creates a temporary folder, creates books
 * with setup::CreateBooks either in a SQLite file there or in a fresh PostgreSQL schema, makes a
 * self-signed TLS context, and starts an ops::Service and an http::Server on port 0. The clock and
 * the reply hook live in shared pointers captured by lambdas, so the test can move time and swap
 * the hook after construction. Teardown runs backwards: stop and wait for the server, release
 * server, service and database, then drop the schema and delete the folder.
 */
#include "tests/support/temp_server.hpp"

#include <chrono>
#include <random>

#include <soci/postgresql/soci-postgresql.h>

#include "server/http/tls.hpp"
#include "server/passwords.hpp"
#include "server/setup.hpp"

namespace test_support {
namespace {

// Twelve hex digits from a randomly seeded generator, so separate runs are unlikely to share a
// folder or schema name.
std::string RandomSuffix() {
    std::random_device device;
    std::mt19937_64 random(device());
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (int i = 0; i != 12; ++i) out += kHex[random() % 16];
    return out;
}

std::string WithSearchPath(const std::string& url, const std::string& schema) {
    const char joiner = url.find('?') == std::string::npos ? '?' : '&';
    return url + joiner + "options=-csearch_path%3D" + schema;
}

// Schema names cannot be bound as parameters; this one is made of our own hex digits only.
void RunOnPostgres(const std::string& url, const std::string& statement) {
    // A fresh session per call, closed when the function returns.
    soci::session sql(*soci::factory_postgresql(), url);
    sql << "SET client_min_messages TO WARNING";  // no notice for each table a drop cascades to
    sql << statement;
}

}  // namespace

std::string TestPostgresUrl() {
    const char* url = std::getenv("QUILLMARK_TEST_PG");
    return url ? url : "";
}

TempServer::TempServer(const std::string& postgresUrl, http::Limits limits, passwords::Cost cost, bool demo)
    : dir_(std::filesystem::temp_directory_path() / ("quillmark-test-" + RandomSuffix())),
      postgresUrl_(postgresUrl),
      now_(std::make_shared<std::atomic<std::int64_t>>(
          std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
              .count())) {
    passwords::Initialise();
    std::filesystem::create_directories(dir_);
    std::string target = (dir_ / "books.sqlite").string();
    if (!postgresUrl_.empty()) {
        schema_ = "quillmark_test_" + RandomSuffix();
        RunOnPostgres(postgresUrl_, "CREATE SCHEMA " + schema_);
        target = WithSearchPath(postgresUrl_, schema_);
    }
    target_ = target;
    db_ = std::make_unique<store::Database>(target, 9);
    // The books are created at the test clock's starting time, not the wall clock's.
    setup::CreateBooks(*db_, {kAdminPassword, cost, demo}, *now_);
    bool created = false;
    tls_ = std::make_unique<boost::asio::ssl::context>(
        http::MakeServerContext(http::EnsureSelfSignedCertificate(dir_, created)));
    ops::Settings settings;
    settings.passwordCost = cost;
    settings.backupDir = dir_ / "backups";  // on both back ends, removed with the folder
    auto now = now_;
    // The lambda keeps its own copy of the shared pointer, so the clock outlives any reference the
    // service keeps, and AdvanceClock shows on the service's next read.
    service_ = std::make_unique<ops::Service>(*db_, settings, [now] { return now->load(); });
    http::ServerOptions options;
    options.port = 0;
    options.limits = limits;
    // The server holds a fixed lambda over the shared slot, so SetBeforeReply can replace the hook
    // at any later point; an empty function is skipped.
    options.beforeReply = [hook = beforeReply_](std::string_view path) {
        if (*hook) (*hook)(path);
    };
    server_ = std::make_unique<http::Server>(options, *tls_, *service_);
    server_->Start();
}

void TempServer::Stop() {
    server_->Stop();
    server_->Wait();
}

TempServer::~TempServer() {
    Stop();
    // Released in reverse order of construction, because the server was given the service and the
    // service was given the database.
    server_.reset();
    service_.reset();
    db_.reset();
    // Only a PostgreSQL run has a schema name; by now the database object holding its connection
    // is gone.
    if (!schema_.empty()) {
        try {
            RunOnPostgres(postgresUrl_, "DROP SCHEMA " + schema_ + " CASCADE");
        } catch (...) {
            // Left behind in a throwaway test database; nothing to undo.
        }
    }
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(dir_, ignored);
}

}  // namespace test_support
