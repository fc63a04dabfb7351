// The service side by side with what a user compares it to, on generated books of 1,000,000
// vouchers (10,000,000 with --ten-million, then also the growth from one size to the other):
//  - the trial balance, the balance sheet and a month's ledger of cash in hand end to end over a new
//    TLS connection per call, as the client calls, against the no-op authenticated call GetOptions;
//  - ledger and hledger reading the same books written by export-journal, and a plain SQL sum over
//    all postings, against the trial balance over the wire;
//  - voucher saves per second from 8 TLS clients against no-op calls per second from 8 TLS clients;
//  - three voucher searches over the wire, against the no-op call.
// Goals: trial balance within 2 times the no-op; 2,000 times faster than ledger and 5,000 times
// faster than hledger; saves at least 70% of the no-op rate; balance reports at 10,000,000 no more
// than twice their time at 1,000,000. Each line says its ratio and whether its goal is met.
//   side_by_side_bench [--dir FOLDER] [--postgres URL] [--vouchers N] [--ten-million]
//                      [--repeat 15] [--seconds 5] [--no-tools]
// Books are generated once per size (a SQLite file in the folder, or a schema quillmark_bench_N of
// the PostgreSQL database) and reused, as books_bench does.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

#include <soci/postgresql/soci-postgresql.h>
#include <spdlog/spdlog.h>

#include "bench/book_generator.hpp"
#include "server/clock.hpp"
#include "server/http/server.hpp"
#include "server/http/tls.hpp"
#include "server/ops/service.hpp"
#include "server/passwords.hpp"
#include "server/tools/export_journal.hpp"
#include "tests/support/https_client.hpp"
#include "wire/form_body.hpp"
#include "wire/reply.hpp"
#include "wire/xml_writer.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Params = std::vector<std::pair<std::string, std::string>>;

constexpr const char* kPassword = "bench-password-1";

struct Options {
    fs::path dir = "bench-books";
    std::string postgres;
    std::vector<long long> sizes{1000000};
    int repeat = 15;
    double seconds = 5;
    bool tools = true;
};

double Ms(Clock::time_point since) { return std::chrono::duration<double, std::milli>(Clock::now() - since).count(); }

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

const char* Verdict(bool met) { return met ? "goal met" : "GOAL MISSED"; }

std::string Body(const std::string& root, const std::string& session, const Params& params) {
    wire::XmlElement request(root);
    request.Add("sessionid", session);
    for (const auto& [name, value] : params) request.Add(name, value);
    return wire::FormEncodeBody(request.Serialize());
}

// The books of `size` vouchers, generated when missing.
std::string BookFor(const Options& options, long long size) {
    const auto start = Clock::now();
    if (options.postgres.empty()) {
        const fs::path file = options.dir / ("books-" + std::to_string(size) + ".sqlite");
        if (fs::exists(file)) return file.string();
        bench::GenerateBook(file.string(), size, kPassword);
        std::printf("Generated %lld vouchers in %.1f s\n", size, Ms(start) / 1000);
        return file.string();
    }
    const std::string schema = "quillmark_bench_" + std::to_string(size);  // digits only: safe as a name
    const char joiner = options.postgres.find('?') == std::string::npos ? '?' : '&';
    const std::string target = options.postgres + joiner + "options=-csearch_path%3D" + schema;
    soci::session sql(*soci::factory_postgresql(), options.postgres);
    int exists = 0;
    sql << "SELECT COUNT(*) FROM information_schema.schemata WHERE schema_name = :s", soci::use(schema),
        soci::into(exists);
    if (!exists) {
        sql << "CREATE SCHEMA " + schema;
        bench::GenerateBook(target, size, kPassword);
        std::printf("Generated %lld vouchers in %.1f s\n", size, Ms(start) / 1000);
    }
    // Measured as autovacuum keeps a live database between bursts of work, whenever this run
    // comes: freshly written books have no statistics or visibility map yet, and an earlier run's
    // saves leave dead rows behind.
    soci::session books(*soci::factory_postgresql(), target);
    books << "VACUUM ANALYZE";
    return target;
}

// The service over TLS on a loopback port of its own, for one size of books.
class Served {
public:
    Served(store::Database& db, const fs::path& dir)
        : service_(db, Settings(), clock_source::SystemClock()),
          tls_(http::MakeServerContext(http::EnsureSelfSignedCertificate(dir, created_))),
          server_(ServerOptions(), tls_, service_) {
        server_.Start();
        const auto reply = test_support::Call(Port(), "/Login", Login());
        session_ = reply.document_element().child("sessionid").text().get();
        if (session_.empty()) throw std::runtime_error("The bench user cannot log in");
    }
    ~Served() {
        server_.Stop();
        server_.Wait();
    }
    unsigned short Port() const { return server_.Port(); }
    const std::string& Session() const { return session_; }

    // Median whole-call time (connect, handshake, request, reply) of `repeat` calls.
    double CallMs(const std::string& root, const Params& params, int repeat, std::size_t* bytes = nullptr) {
        return PathMs("/" + root, root, params, repeat, bytes);
    }
    double PathMs(const std::string& path, const std::string& root, const Params& params, int repeat,
                  std::size_t* bytes = nullptr) {
        const std::string body = Body(root, session_, params);
        std::vector<double> ms;
        for (int i = 0; i < repeat; ++i) {
            const auto timed = test_support::TimedPost(Port(), path, body);
            if (timed.reply.status != 200 || timed.reply.body.find("<isSuccess>0") != std::string::npos) {
                throw std::runtime_error(root + " failed: " + timed.reply.body.substr(0, 300));
            }
            if (bytes) *bytes = timed.reply.body.size();
            ms.push_back(timed.lastByteMs);
        }
        return Median(ms);
    }

private:
    static ops::Settings Settings() {
        ops::Settings settings;
        settings.passwordCost = passwords::Cost::Minimum;
        return settings;
    }
    static http::ServerOptions ServerOptions() {
        http::ServerOptions options;
        options.port = 0;
        return options;
    }
    static std::string Login() {
        wire::XmlElement request("Login");
        request.Add("user", "admin").Add("password", kPassword);
        return request.Serialize();
    }

    bool created_ = false;
    ops::Service service_;
    boost::asio::ssl::context tls_;
    http::Server server_;
    std::string session_;
};

// CPU time in ms used so far by this process: the served service and the benchmark's clients.
double OwnCpuMs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) * 1000 + static_cast<double>(t.tv_usec) / 1000;
    };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// CPU time in ms used so far by the processes named postgres on this machine (a database on
// another host counts nothing), or a negative number where /proc cannot tell.
double PostgresqlCpuMs() {
    std::error_code error;
    fs::directory_iterator processes("/proc", error);
    if (error) return -1;
    const double msPerTick = 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
    double total = 0;
    for (const auto& entry : processes) {
        std::ifstream statFile(entry.path() / "stat");
        std::string stat;
        if (!statFile || !std::getline(statFile, stat)) continue;
        // pid (comm) state ...: the name may hold spaces, so the fields are counted after its ')'.
        const auto open = stat.find('('), close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos || stat.compare(open + 1, close - open - 1,
                                                                                     "postgres") != 0) {
            continue;
        }
        std::istringstream fields(stat.substr(close + 2));
        std::string field;
        double ticks = 0;
        for (int i = 0; i < 13 && fields >> field; ++i) {
            if (i == 11 || i == 12) ticks += std::strtod(field.c_str(), nullptr);  // utime, stime
        }
        total += ticks * msPerTick;
    }
    return total;
}

// What a run of calls made and what it cost.
struct Rate {
    double perSecond = 0;
    std::size_t calls = 0;
    double ownCpuMs = 0, postgresqlCpuMs = 0;
};

// Calls per second from 8 clients spread over the servers on `ports`, each making `request(client)` calls for `seconds`.
// Saves carry an Idempotency-Key of their own, as the client's do.
Rate PerSecond(const std::vector<unsigned short>& ports, double seconds, const std::string& path,
               const std::function<std::string(int)>& request, std::size_t& failed) {
    const double ownBefore = OwnCpuMs(), postgresqlBefore = PostgresqlCpuMs();
    std::mutex mutex;
    std::size_t done = 0;
    failed = 0;
    const auto start = Clock::now();
    const auto end = start + std::chrono::duration<double>(seconds);
    std::vector<std::thread> clients;
    for (int c = 0; c < 8; ++c) {
        clients.emplace_back([&, c] {
            const std::string text = request(c);
            const bool keyed = path != "/GetOptions";
            // Keys stay in the books for a day, and books are used again: unique across runs too.
            static const std::string run = std::to_string(std::chrono::system_clock::now().time_since_epoch().count());
            static std::atomic<long long> keys{0};
            while (Clock::now() < end) {
                bool ok = false;
                try {
                    const std::string key = keyed ? "bench-" + run + "-" + std::to_string(++keys) : std::string();
                    ok = test_support::Call(ports[static_cast<std::size_t>(c) % ports.size()], path, text,
                                            test_support::kDefaultSource, key)
                             .document_element().child("isSuccess").text().as_int() == 1;
                } catch (const std::exception&) {
                }
                std::lock_guard lock(mutex);
                ++done;
                failed += ok ? 0 : 1;
            }
        });
    }
    for (auto& client : clients) client.join();
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    const double postgresqlAfter = PostgresqlCpuMs();
    return {static_cast<double>(done) / elapsed, done, OwnCpuMs() - ownBefore,
            postgresqlBefore < 0 || postgresqlAfter < 0 ? 0 : postgresqlAfter - postgresqlBefore};
}

// Runs `command` through the shell once; returns its time in ms, or a negative number on failure.
double CommandMs(const std::string& command) {
    const auto start = Clock::now();
    const int status = std::system(command.c_str());
    const double ms = Ms(start);
    return status == 0 ? ms : -1;
}

bool Installed(const std::string& tool) { return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0; }

struct Reports {
    double trialBalance = 0, balanceSheet = 0, cashLedger = 0;
};

Reports RunSize(const Options& options, long long size) {
    const std::string target = BookFor(options, size);
    store::Database db(target, 9);
    std::printf("\n%lld vouchers (%s)\n", size, db.Describe().c_str());
    Served served(db, options.dir);

    const double noop = served.CallMs("GetOptions", {}, options.repeat);
    std::printf("  %-44s %9.2f ms\n", "GetOptions (no-op), new TLS connection", noop);
    const Params year{{"from", "1/1/2025"}, {"to", "12/31/2025"}};
    Reports r;
    std::size_t bytes = 0;
    r.trialBalance = served.CallMs("ReportTrialBalanceWithBalance", year, options.repeat, &bytes);
    std::printf("  %-44s %9.2f ms  %5.2fx no-op (goal <= 2: %s)  %zu bytes\n", "trial balance (a year)",
                r.trialBalance, r.trialBalance / noop, Verdict(r.trialBalance <= 2 * noop), bytes);
    r.balanceSheet = served.CallMs("ReportBalanceSheet", year, options.repeat, &bytes);
    std::printf("  %-44s %9.2f ms  %5.2fx no-op  %zu bytes\n", "balance sheet (a year)", r.balanceSheet,
                r.balanceSheet / noop, bytes);
    r.cashLedger = served.CallMs("ReportAccountLedger", {{"from", "6/1/2025"}, {"to", "6/30/2025"}, {"acccode", "1-1-1"}},
                                 options.repeat, &bytes);
    std::printf("  %-44s %9.2f ms  %5.2fx no-op  %zu bytes\n", "ledger of cash in hand (a month)", r.cashLedger,
                r.cashLedger / noop, bytes);

    // Voucher searches as the search window sends them (the service answers the newest 1,000).
    const std::vector<std::pair<const char*, Params>> searches{
        {"search: a month of cash payments", {{"datefrom", "6/1/2025"}, {"dateto", "6/30/2025"}, {"amountoption", "="},
                                              {"vtype", "dv"}}},
        {"search: a year of one account's payments", {{"acccode", "5-3"}, {"datefrom", "1/1/2025"},
                                                      {"dateto", "12/31/2025"}, {"amountoption", "="}, {"vtype", "dv"}}},
        {"search: one amount, all dates", {{"amount", "4660.41"}, {"amountoption", "="}, {"datefrom", "8/14/1975"},
                                           {"dateto", "12/31/2030"}, {"vtype", "dv"}}},
    };
    for (const auto& [label, params] : searches) {
        const double ms = served.PathMs("/SearchVouchers", "SearchVoucher", params, options.repeat, &bytes);
        std::printf("  %-44s %9.2f ms  %5.2fx no-op  %zu bytes\n", label, ms, ms / noop, bytes);
    }

    {
        store::Transaction tx(db, store::Intent::Read);
        std::vector<double> ms;
        for (int i = 0; i < options.repeat; ++i) {
            const auto start = Clock::now();
            double debit = 0, credit = 0;
            tx.Sql() << "SELECT SUM(debit), SUM(credit) FROM postings", soci::into(debit), soci::into(credit);
            ms.push_back(Ms(start));
        }
        const double sum = Median(ms);
        std::printf("  %-44s %9.2f ms  %7.1fx the trial balance\n", "plain SQL sum over all postings", sum,
                    sum / r.trialBalance);
    }

    if (options.tools) {
        const fs::path journal = options.dir / ("journal-" + std::to_string(size) +
                                                (options.postgres.empty() ? "-sqlite" : "-postgresql") + ".ledger");
        if (!fs::exists(journal)) {
            const auto start = Clock::now();
            std::ofstream out(journal);
            tools::ExportJournal(db, out);
            std::printf("  (export-journal wrote %.0f MB in %.1f s)\n",
                        static_cast<double>(fs::file_size(journal)) / 1e6, Ms(start) / 1000);
        }
        for (const auto& [tool, goal] : {std::pair<std::string, double>{"ledger", 2000}, {"hledger", 5000}}) {
            if (!Installed(tool)) {
                std::printf("  %-44s not installed; skipped\n", (tool + " balance").c_str());
                continue;
            }
            const double ms = CommandMs(tool + " -f '" + journal.string() + "' balance >/dev/null");
            if (ms < 0) {
                std::printf("  %-44s failed\n", (tool + " balance").c_str());
                continue;
            }
            const double ratio = ms / r.trialBalance;
            std::printf("  %-44s %9.0f ms  %7.0fx the trial balance (goal >= %.0f: %s)\n",
                        (tool + " balance").c_str(), ms, ratio, goal, Verdict(ratio >= goal));
        }
    }

    if (options.seconds > 0) {
        const auto noopRequest = [&](int) {
            wire::XmlElement request("GetOptions");
            request.Add("sessionid", served.Session());
            return request.Serialize();
        };
        const auto saveRequest = [&](int c) {
            wire::XmlElement request("CreateDebitVoucher");
            // After the reports' year and of an amount no search asks for: the books are used
            // again by later runs, whose reports and searches must find what the first run found.
            request.Add("sessionid", served.Session()).Add("date", "1/2/2026").Add("description", "Bench");
            request.AddGroup("details").AddGroup("detail").Add("acccode", "5-" + std::to_string(c + 1))
                .Add("description", "").Add("amount", "7.01");
            return request.Serialize();
        };
        // The two rates are taken in turns, five short rounds each, so that a shared machine's
        // drifting speed weighs on both alike.
        constexpr int kRounds = 5;
        std::size_t noopFailed = 0, saveFailed = 0;
        double noops = 0, saves = 0;
        Rate noopCost, saveCost;  // summed over the rounds
        const auto add = [&](Rate& sum, const Rate& round) {
            sum.calls += round.calls;
            sum.ownCpuMs += round.ownCpuMs;
            sum.postgresqlCpuMs += round.postgresqlCpuMs;
            return round.perSecond / kRounds;
        };
        for (int round = 0; round < kRounds; ++round) {
            std::size_t failed = 0;
            noops += add(noopCost,
                         PerSecond({served.Port()}, options.seconds / kRounds, "/GetOptions", noopRequest, failed));
            noopFailed += failed;
            saves += add(saveCost, PerSecond({served.Port()}, options.seconds / kRounds, "/CreateDebitVoucher",
                                             saveRequest, failed));
            saveFailed += failed;
        }
        std::printf("  %-44s %9.1f /s  (failed %zu)\n", "8 TLS clients, GetOptions (no-op)", noops, noopFailed);
        std::printf("  %-44s %9.1f /s  %5.1f%% of the no-op rate (goal >= 70%%: %s)  (failed %zu)\n",
                    "8 TLS clients, CreateDebitVoucher", saves, 100 * saves / noops, Verdict(saves >= 0.7 * noops),
                    saveFailed);
        // Where the machine's time goes: with everything on one host, the rates are as much a
        // matter of CPU per call as of waiting.
        const auto perCall = [](double ms, std::size_t calls) {
            return calls == 0 ? 0 : ms / static_cast<double>(calls);
        };
        std::printf("  %-44s %6.2f ms no-op, %6.2f ms save\n", "CPU per call, this process (service, clients)",
                    perCall(noopCost.ownCpuMs, noopCost.calls), perCall(saveCost.ownCpuMs, saveCost.calls));
        if (!options.postgres.empty() && noopCost.postgresqlCpuMs + saveCost.postgresqlCpuMs > 0) {
            std::printf("  %-44s %6.2f ms no-op, %6.2f ms save\n", "CPU per call, PostgreSQL on this host",
                        perCall(noopCost.postgresqlCpuMs, noopCost.calls),
                        perCall(saveCost.postgresqlCpuMs, saveCost.calls));
        }
        if (!options.postgres.empty()) {
            // A second server on the same database, as behind a load balancer; half the clients each.
            store::Database secondDb(target, 9);
            Served second(secondDb, options.dir);
            std::size_t failed = 0;
            const double both = PerSecond({served.Port(), second.Port()}, options.seconds, "/CreateDebitVoucher",
                                          saveRequest, failed).perSecond;
            std::printf("  %-44s %9.1f /s  (failed %zu)\n", "8 TLS clients over 2 servers, CreateDebitVoucher",
                        both, failed);
        }
    }
    return r;
}

Options Parse(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string flag = argv[i];
        const auto value = [&] {
            if (i + 1 >= argc) throw std::runtime_error(flag + " needs a value");
            return std::string(argv[++i]);
        };
        if (flag == "--dir") options.dir = value();
        else if (flag == "--postgres") options.postgres = value();
        else if (flag == "--vouchers") options.sizes = {std::stoll(value())};
        else if (flag == "--ten-million") options.sizes = {1000000, 10000000};
        else if (flag == "--repeat") options.repeat = std::stoi(value());
        else if (flag == "--seconds") options.seconds = std::stod(value());
        else if (flag == "--no-tools") options.tools = false;
        else throw std::runtime_error("Unknown option " + flag);
    }
    return options;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        const Options options = Parse(argc, argv);
        spdlog::set_level(spdlog::level::warn);
        passwords::Initialise();
        fs::create_directories(options.dir);
        std::map<long long, Reports> bySize;
        for (const long long size : options.sizes) bySize[size] = RunSize(options, size);
        if (bySize.size() == 2) {
            const auto& small = bySize.begin()->second;
            const auto& large = bySize.rbegin()->second;
            std::printf("\nGrowth from %lld to %lld vouchers (goal <= 2 for the balance reports):\n",
                        bySize.begin()->first, bySize.rbegin()->first);
            const double tb = large.trialBalance / small.trialBalance;
            const double bs = large.balanceSheet / small.balanceSheet;
            std::printf("  trial balance %.2fx (%s), balance sheet %.2fx (%s), month's cash ledger %.2fx\n", tb,
                        Verdict(tb <= 2), bs, Verdict(bs <= 2), large.cashLedger / small.cashLedger);
        }
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "side_by_side_bench: %s\n", e.what());
        return 1;
    }
}
