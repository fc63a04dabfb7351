// The books under size: trial balance, balance sheet, the ledger of the busiest account, voucher
// searches and the voucher book on books of 10,000 to 1,000,000 vouchers, run through the service
// as a request would be (without the network); then saves per second from 8 clients over TLS,
// a new connection per save. Books are generated once per size into the data folder and reused.
//   books_bench [--dir FOLDER] [--sizes 10000,100000,1000000] [--repeat 15] [--save-seconds 5]
//               [--postgres URL]   (books in schemas quillmark_bench_N of that database instead)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <soci/postgresql/soci-postgresql.h>
#include <spdlog/spdlog.h>

#include "bench/book_generator.hpp"
#include "server/clock.hpp"
#include "server/http/server.hpp"
#include "server/http/tls.hpp"
#include "server/ops/service.hpp"
#include "server/passwords.hpp"
#include "tests/support/https_client.hpp"
#include "wire/form_body.hpp"
#include "wire/reply.hpp"
#include "wire/xml_writer.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Params = std::vector<std::pair<std::string, std::string>>;

// Every generated book gets this admin password. Login uses it, so books made with another
// password can't be measured.
constexpr const char* kPassword = "bench-password-1";

// Defaults that Parse overrides from the command line. An empty postgres means SQLite files in
// dir.
struct Options {
    fs::path dir = "bench-books";
    std::vector<long long> sizes{10000, 100000};
    int repeat = 15;
    double saveSeconds = 5;
    std::string postgres;
};

// Milliseconds on the steady clock since `since`.
double Ms(Clock::time_point since) { return std::chrono::duration<double, std::milli>(Clock::now() - since).count(); }

// Nearest rank after sorting: the index is p·(n−1) rounded. With 15 runs, p95 is index 13 (0.95·14
// = 13.3, plus 0.5, truncated) and p50 is index 7, the median. It takes the vector by value, so
// the caller's order is kept.
double Percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5)];
}

// Builds the body a client would send: the root element with sessionid first, then each parameter
// in the given order, serialized and form-encoded.
std::string Request(const std::string& root, const std::string& session, const Params& params) {
    wire::XmlElement request(root);
    request.Add("sessionid", session);
    for (const auto& [name, value] : params) request.Add(name, value);
    return wire::FormEncodeBody(request.Serialize());
}

// Rows in a reply: ROW elements of a packet, or Voucher elements of a search.
std::size_t Rows(const std::string& body) {
    // Counts every occurrence of each tag. "<ROW " and "<ROW/" cover rows with and without
    // attributes. Searching again from at + 1 counts each occurrence once.
    std::size_t rows = 0;
    for (const char* tag : {"<ROW ", "<ROW/", "<Voucher>"}) {
        for (auto at = body.find(tag); at != std::string::npos; at = body.find(tag, at + 1)) ++rows;
    }
    return rows;
}

// Times `repeat` calls of one request made directly through the service, without the network. The
// body is built once, outside the timed loop.
void Measure(ops::Service& service, const Options& options, const std::string& session, const char* label,
             const std::string& path, const Params& params) {
    // The request root is the path without its slash, except for search, whose root is
    // SearchVoucher.
    const std::string root = path == "/SearchVouchers" ? "SearchVoucher" : path.substr(1);
    const std::string body = Request(root, session, params);
    std::vector<double> ms;
    std::size_t rows = 0;
    for (int i = 0; i < options.repeat; ++i) {
        const auto start = Clock::now();
        const auto reply = service.Handle(path, body, "127.0.0.1");
        ms.push_back(Ms(start));
        // Rows are counted from the last reply only, outside the timed part.
        rows = Rows(reply.body);
        // A refusal prints the reply and skips the timing line for this request only; the
        // remaining requests still run.
        if (reply.body.find("<isSuccess>0") != std::string::npos) {
            std::printf("  %s refused: %s\n", label, reply.body.c_str());
            return;
        }
    }
    std::printf("  %-34s %8zu rows  p50 %8.2f ms  p95 %8.2f ms\n", label, rows, Percentile(ms, 0.5), Percentile(ms, 0.95));
}

// Settings shared by both services. Only the password cost differs from the defaults.
ops::Settings BenchSettings() {
    ops::Settings settings;
    settings.passwordCost = passwords::Cost::Minimum;
    return settings;
}

// Logs in as admin and returns the sessionid element's text, which is empty if the reply has none.
std::string Login(ops::Service& service) {
    wire::XmlElement request("Login");
    request.Add("user", "admin").Add("password", kPassword);
    const auto reply = service.Handle("/Login", wire::FormEncodeBody(request.Serialize()), "127.0.0.1");
    const auto document = wire::ParseXml(reply.body);
    return document.document_element().child("sessionid").text().get();
}

void Queries(ops::Service& service, const Options& options) {
    // One session serves every measurement for this size.
    const std::string session = Login(service);
    const Params year{{"from", "1/1/2025"}, {"to", "12/31/2025"}};
    Measure(service, options, session, "trial balance (a year)", "/ReportTrialBalanceWithBalance", year);
    Measure(service, options, session, "trial balance with totals", "/ReportTrialBalanceWithoutBalance", year);
    Measure(service, options, session, "balance sheet (a year)", "/ReportBalanceSheet", year);
    Measure(service, options, session, "ledger of cash in hand (a month)", "/ReportAccountLedger",
            {{"from", "6/1/2025"}, {"to", "6/30/2025"}, {"acccode", "1-1-1"}});
    Measure(service, options, session, "ledger of a customer (4 years)", "/ReportAccountLedger",
            {{"from", "1/1/2022"}, {"to", "12/31/2025"}, {"acccode", "1-2-17"}});
    Measure(service, options, session, "cash book (a week)", "/ReportCashBook",
            {{"from", "6/2/2025"}, {"to", "6/8/2025"}, {"acccode", "1-1-1"}});
    Measure(service, options, session, "voucher book (a day)", "/ReportVoucherBook",
            {{"from", "6/3/2025"}, {"to", "6/3/2025"}, {"dv", "1"}, {"cv", "1"}, {"jv", "1"}});
    // Uses the widest date range, the same as the default criteria below, so only the number
    // narrows the search.
    Measure(service, options, session, "search: number", "/SearchVouchers",
            {{"voucherno", "DV-1234"}, {"datefrom", "8/14/1975"}, {"dateto", "12/31/2030"}, {"amountoption", "="},
             {"vtype", "dv"}});
    Measure(service, options, session, "search: a month of payments", "/SearchVouchers",
            {{"datefrom", "6/1/2025"}, {"dateto", "6/30/2025"}, {"amountoption", "="}, {"vtype", "dv"}});
    Measure(service, options, session, "search: account, a quarter", "/SearchVouchers",
            {{"acccode", "1-2-17"}, {"datefrom", "4/1/2025"}, {"dateto", "6/30/2025"}, {"amountoption", "="},
             {"vtype", "cv"}});
    // The search window's default criteria: every date of a kind, answered with the newest
    // vouchers up to the service's limit and the count of those left out.
    Measure(service, options, session, "search: all dates, payments (default)", "/SearchVouchers",
            {{"datefrom", "8/14/1975"}, {"dateto", "12/31/2030"}, {"amountoption", "="}, {"vtype", "dv"}});
    Measure(service, options, session, "search: all dates, a customer", "/SearchVouchers",
            {{"acccode", "1-2-17"}, {"datefrom", "8/14/1975"}, {"dateto", "12/31/2030"}, {"amountoption", "="},
             {"vtype", "cv"}});
    Measure(service, options, session, "search: amount > 4990, a month", "/SearchVouchers",
            {{"amount", "4990"}, {"amountoption", ">"}, {"datefrom", "6/1/2025"}, {"dateto", "6/30/2025"},
             {"vtype", "jv"}});
}

// 8 clients, each saving cash payments over a new TLS connection per call for `seconds`.
void Saves(store::Database& db, const fs::path& dir, double seconds) {
    // A separate service over the same database, reached through an HTTPS server.
    ops::Service service(db, BenchSettings(), clock_source::SystemClock());
    bool created = false;
    auto tls = http::MakeServerContext(http::EnsureSelfSignedCertificate(dir, created));
    http::ServerOptions serverOptions;
    // Port 0 lets the system choose a free port, which server.Port() reads back.
    serverOptions.port = 0;
    http::Server server(serverOptions, tls, service);
    server.Start();
    // The session is made directly through the service and shared by all 8 clients.
    const std::string session = Login(service);
    std::mutex mutex;
    std::vector<double> ms;
    std::size_t failed = 0;
    const auto start = Clock::now();
    const auto end = start + std::chrono::duration<double>(seconds);
    std::vector<std::thread> clients;
    for (int c = 0; c < 8; ++c) {
        // Each client uses its own account code, 5-1 to 5-8 by client index, and a fixed date of
        // 12/31/2025.
        clients.emplace_back([&, c] {
            while (Clock::now() < end) {
                wire::XmlElement request("CreateDebitVoucher");
                request.Add("sessionid", session).Add("date", "12/31/2025").Add("description", "Bench");
                request.AddGroup("details").AddGroup("detail").Add("acccode", "5-" + std::to_string(c + 1))
                    .Add("description", "").Add("amount", "12.34");
                // The timing covers the whole call, including opening a new TLS connection.
                const auto t = Clock::now();
                bool ok = false;
                try {
                    ok = test_support::Call(server.Port(), "/CreateDebitVoucher", request.Serialize())
                             .document_element().child("isSuccess").text().as_int() == 1;
                } catch (const std::exception&) {
                }
                // The lock guards both ms and failed, which all clients share.
                std::lock_guard lock(mutex);
                ms.push_back(Ms(t));
                failed += ok ? 0 : 1;
            }
        });
    }
    for (auto& client : clients) client.join();
    // Measured after every client has joined, so it includes calls that began before `end` and
    // finished after it.
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("  %-34s %8zu saves  %8.1f saves/s  p50 %6.2f ms  p99 %6.2f ms  failed %zu\n",
                "8 TLS clients, CreateDebitVoucher", ms.size(), static_cast<double>(ms.size()) / elapsed,
                Percentile(ms, 0.5), Percentile(ms, 0.99), failed);
    // Stop, then Wait for the server to finish before returning.
    server.Stop();
    server.Wait();
}

// Reads flags in pairs. An unknown flag skips its value, and a final flag with no value is
// ignored.
Options Parse(int argc, char** argv) {
    Options options;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i], value = argv[i + 1];
        if (flag == "--dir") options.dir = value;
        if (flag == "--repeat") options.repeat = std::stoi(value);
        if (flag == "--save-seconds") options.saveSeconds = std::stod(value);
        if (flag == "--postgres") options.postgres = value;
        if (flag == "--sizes") {
            options.sizes.clear();
            // Splits on commas. "10000,100000" gives 10000 (at 0, comma at 5), then 100000 (at 6,
            // no comma, so the end at 12); at then becomes 13 and the loop ends. Each piece must
            // be a number, or std::stoll throws.
            for (std::size_t at = 0; at <= value.size();) {
                const auto comma = std::min(value.find(',', at), value.size());
                options.sizes.push_back(std::stoll(value.substr(at, comma - at)));
                at = comma + 1;
            }
        }
    }
    return options;
}

}  // namespace

// The books of `size` vouchers: a SQLite file in the folder, or a schema of the PostgreSQL
// database (its name is made of digits only); generated when missing.
std::string BookFor(const Options& options, long long size) {
    // The printed time is measured from here, so it covers the generation.
    const auto start = Clock::now();
    if (options.postgres.empty()) {
        const fs::path file = options.dir / ("books-" + std::to_string(size) + ".sqlite");
        // An existing file is reused as it is, with no check of its size or contents.
        if (fs::exists(file)) return file.string();
        bench::GenerateBook(file.string(), size, kPassword);
        std::printf("Generated %lld vouchers in %.1f s\n", size, Ms(start) / 1000);
        return file.string();
    }
    const std::string schema = "quillmark_bench_" + std::to_string(size);
    // Adds search_path as a connection option, after '?' or '&' depending on whether the URL
    // already has a query. %3D is an encoded '='.
    const char joiner = options.postgres.find('?') == std::string::npos ? '?' : '&';
    const std::string target = options.postgres + joiner + "options=-csearch_path%3D" + schema;
    soci::session sql(*soci::factory_postgresql(), options.postgres);
    int exists = 0;
    // Whether the schema exists decides reuse. The name is a fixed prefix plus digits, so it goes
    // into CREATE SCHEMA directly.
    sql << "SELECT COUNT(*) FROM information_schema.schemata WHERE schema_name = :s", soci::use(schema),
        soci::into(exists);
    if (exists) return target;
    sql << "CREATE SCHEMA " + schema;
    bench::GenerateBook(target, size, kPassword);
    std::printf("Generated %lld vouchers in %.1f s\n", size, Ms(start) / 1000);
    return target;
}

int main(int argc, char** argv) {
    const Options options = Parse(argc, argv);
    spdlog::set_level(spdlog::level::warn);
    passwords::Initialise();
    fs::create_directories(options.dir);
    for (const long long size : options.sizes) {
        const std::string target = BookFor(options, size);
        store::Database db(target, 9);
        ops::Service service(db, BenchSettings(), clock_source::SystemClock());
        std::printf("%lld vouchers (%s):\n", size, db.Describe().c_str());
        Queries(service, options);
        // Saves run only on the last size, after its queries. The vouchers they add stay in those
        // books for later runs.
        if (size == options.sizes.back() && options.saveSeconds > 0) Saves(db, options.dir, options.saveSeconds);
    }
    return 0;
}
