#include "tests/faults/harness.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iostream>
#include <regex>
#include <sstream>
#include <thread>

#include <soci/postgresql/soci-postgresql.h>

#include "server/store/database.hpp"
#include "tests/support/https_client.hpp"
#include "wire/reply.hpp"
#include "wire/xml_writer.hpp"

namespace faults {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A new random_device seed on each call keeps separate runs from repeating names. Lowercase hex
// keeps the result usable in an unquoted SQL identifier.
std::string RandomHex(std::size_t digits) {
    std::random_device device;
    std::mt19937_64 random(device());
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i != digits; ++i) out += kHex[random() % 16];
    return out;
}

// Each call opens its own session. Raising client_min_messages to WARNING silences notices, such
// as those DROP SCHEMA ... CASCADE emits.
void RunOnPostgres(const std::string& url, const std::string& statement) {
    soci::session sql(*soci::factory_postgresql(), url);
    sql << "SET client_min_messages TO WARNING";
    sql << statement;
}

// fork and exec with the child's output appended to `log`; returns the child's pid.
pid_t Spawn(const std::string& program, const std::vector<std::string>& args, const fs::path& log) {
    std::vector<std::string> all{program};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers refer into `all`, which stays alive in this frame until execvp replaces the
    // child.
    for (auto& arg : all) argv.push_back(arg.data());
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) throw HarnessFailure("fork failed");
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlives a harness that dies
        // If the log cannot be opened, the child keeps the harness's own stdout and stderr.
        const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (fd >= 0) {
            ::dup2(fd, 1);
            ::dup2(fd, 2);
            ::close(fd);
        }
        // A killed server leaves no leak report; a stopped one's would only be noise here.
        ::setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
        ::execvp(program.c_str(), argv.data());
        ::_exit(127);
    }
    return pid;
}

// Given an offset taken with SizeOf before a child starts, this returns only what that child has
// written since.
std::string ReadFrom(const fs::path& file, std::uintmax_t offset) {
    std::ifstream in(file);
    in.seekg(static_cast<std::streamoff>(offset));
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// This returns 0 when the log does not exist yet, so a first start reads the whole file.
std::uintmax_t SizeOf(const fs::path& file) {
    std::error_code ec;
    const auto size = fs::file_size(file, ec);
    return ec ? 0 : size;
}

}  // namespace

void Expect(bool condition, const std::string& what) {
    if (!condition) throw HarnessFailure(what);
}

// The wait is retried on EINTR. A child killed by a signal yields 128 plus the signal number, as a
// shell reports it: SIGKILL (9) gives 137. A failed exec gives 127 through the child's _exit.
int RunToEnd(const std::string& program, const std::vector<std::string>& args, const fs::path& log) {
    const pid_t pid = Spawn(program, args, log);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

Books::Books(const Options& options, const fs::path& dir) : dir_(dir), postgres_(options.postgres) {
    fs::create_directories(dir_);
    // Without a PostgreSQL URL, schema_ stays empty. OnPostgres is then false and Where passes
    // only --data-dir.
    if (postgres_.empty()) {
        target_ = (dir_ / "books.sqlite").string();
        return;
    }
    // A random schema name keeps concurrent runs on one database apart.
    schema_ = "quillmark_faults_" + RandomHex(12);
    RunOnPostgres(postgres_, "CREATE SCHEMA " + schema_);
    target_ = postgres_ + (postgres_.find('?') == std::string::npos ? "?" : "&") + "options=-csearch_path%3D" + schema_;
}

Books::~Books() {
    if (schema_.empty()) return;
    // A destructor must not throw, so a failed drop is swallowed.
    try {
        RunOnPostgres(postgres_, "DROP SCHEMA " + schema_ + " CASCADE");
    } catch (...) {
        // Left in a throwaway test database.
    }
}

std::vector<std::string> Books::Where() const {
    std::vector<std::string> args{"--data-dir", dir_.string()};
    if (!schema_.empty()) {
        args.push_back("--database");
        args.push_back(target_);
    }
    return args;
}

void Books::Init(const Options& options) {
    const auto passwordFile = dir_ / "admin-password";
    // init reads the admin password from this file, the same constant Client::LogIn sends.
    std::ofstream(passwordFile) << kAdminPassword << "\n";
    auto args = Where();
    args.insert(args.begin(), "init");
    args.push_back("--admin-password-file");
    args.push_back(passwordFile.string());
    const auto log = dir_ / "init.log";
    // On failure the whole init.log is read from offset 0.
    Expect(RunToEnd(options.server, args, log) == 0, "init failed: " + ReadFrom(log, 0));
}

void Books::Check(const Options& options) const {
    auto args = Where();
    args.insert(args.begin(), "check");
    const auto log = dir_ / "check.log";
    // check.log is appended to on every call; the offset limits the failure text to this run's
    // output.
    const auto offset = SizeOf(log);
    if (RunToEnd(options.server, args, log) != 0) throw HarnessFailure("check found faults:\n" + ReadFrom(log, offset));
}

ServerProcess::ServerProcess(const Options& options, const Books& books, std::vector<std::string> extra,
                             fs::path log)
    : program_(options.server), log_(log.empty() ? books.Dir() / "server.log" : std::move(log)) {
    // The stored arguments leave out --listen, which Start adds with the current port on each
    // start.
    args_ = books.Where();
    args_.insert(args_.begin(), "serve");
    args_.insert(args_.end(), extra.begin(), extra.end());
}

ServerProcess::~ServerProcess() {
    // An object still running at destruction is killed, not stopped gracefully.
    if (Running()) Kill();
}

void ServerProcess::Start() {
    auto args = args_;
    args.push_back("--listen");
    // On the first start port_ is 0, so the server chooses its port. Later starts pass the port
    // read from the log, keeping clients' port valid across restarts.
    args.push_back("127.0.0.1:" + std::to_string(port_));
    const auto offset = SizeOf(log_);
    pid_ = Spawn(program_, args, log_);
    static const std::regex kServing(R"(Serving .* on https://127\.0\.0\.1:(\d+))");
    const auto deadline = std::chrono::steady_clock::now() + 120s;
    while (std::chrono::steady_clock::now() < deadline) {
        std::smatch match;
        // Only log text written after this start is searched, so a Serving line from an earlier
        // start cannot match.
        const std::string text = ReadFrom(log_, offset);
        if (std::regex_search(text, match, kServing)) {
            port_ = static_cast<unsigned short>(std::stoi(match[1]));
            return;
        }
        int status = 0;
        // A child that exits while starting is reaped here. pid_ becomes -1, so Running is false
        // and the destructor sends no signal.
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            throw HarnessFailure("The server ended while starting:\n" + text);
        }
        std::this_thread::sleep_for(20ms);
    }
    throw HarnessFailure("The server did not start within two minutes:\n" + ReadFrom(log_, offset));
}

void ServerProcess::Kill() {
    if (!Running()) return;
    ::kill(pid_, SIGKILL);
    Reap();
}

void ServerProcess::Stop() {
    if (!Running()) return;
    ::kill(pid_, SIGTERM);
    Reap();
}

void ServerProcess::Reap() {
    int status = 0;
    // This blocks until the child ends; after Stop that waits as long as the graceful shutdown
    // takes.
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
}

void Client::LogIn(std::chrono::seconds patience) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    wire::XmlElement request("Login");
    request.Add("user", "admin").Add("password", kAdminPassword);
    for (;;) {
        try {
            const auto reply = Call("/Login", request.Serialize());
            const auto root = reply.document_element();
            Expect(std::string(root.child_value("isSuccess")) == "1",
                   std::string("The harness could not log in: ") + root.child_value("error"));
            session_ = root.child_value("sessionid");
            return;
        } catch (const HarnessFailure&) {
            throw;
        } catch (const std::exception& e) {
            if (std::chrono::steady_clock::now() > deadline) throw HarnessFailure(std::string("No login: ") + e.what());
            std::this_thread::sleep_for(50ms);
        }
    }
}

pugi::xml_document Client::Call(const std::string& path, const std::string& requestText) const {
    return test_support::Call(port_, path, requestText, from_);
}

std::string Money(long long cents) {
    // This is meant for the non-negative cents RandomVoucher produces: 123456 gives "1234.56" and
    // 5 gives "0.05", the "0" padding the single-digit remainder.
    return std::to_string(cents / 100) + "." + (cents % 100 < 10 ? "0" : "") + std::to_string(cents % 100);
}

Voucher RandomVoucher(std::mt19937_64& random, const std::string& tag, std::size_t padding) {
    static const std::vector<std::string> kCodes{"1-1-2", "1-2", "2-1", "3", "4", "5"};
    static const std::vector<std::string> kKinds{"dv", "cv", "jv"};
    Voucher voucher;
    voucher.kind = kKinds[random() % kKinds.size()];
    // The day is capped at 28 so every generated date exists in every month.
    voucher.date = std::to_string(1 + random() % 12) + "/" + std::to_string(1 + random() % 28) + "/2026";
    voucher.description = "harness " + tag;
    const std::size_t count = 1 + random() % 6;
    const std::string pad(padding, 'p');
    long long total = 0;
    for (std::size_t i = 0; i < count; ++i) {
        VoucherLine line;
        line.code = kCodes[random() % kCodes.size()];
        line.description = "line " + std::to_string(i + 1) + " of " + tag + pad;
        // Each line is 1 to 1,000,000 cents, 0.01 to 10,000.00.
        const long long cents = 1 + static_cast<long long>(random() % 1'000'000);
        (voucher.kind == "cv" ? line.credit : line.debit) = cents;
        total += cents;
        voucher.lines.push_back(line);
    }
    // A journal voucher gets a closing credit on account 1-1-1 equal to its debits. Lines of 500
    // and 250 cents get a 750-cent balance line, so debits equal credits.
    if (voucher.kind == "jv") voucher.lines.push_back({"1-1-1", "balance of " + tag, 0, total});
    return voucher;
}

std::string CreateRequest(const Voucher& voucher, const std::string& session) {
    const std::string name = voucher.kind == "dv" ? "CreateDebitVoucher"
                             : voucher.kind == "cv" ? "CreateCreditVoucher"
                                                    : "CreateJournalVoucher";
    wire::XmlElement request(name);
    request.Add("sessionid", session).Add("date", voucher.date).Add("description", voucher.description);
    auto& details = request.AddGroup("details");
    for (const auto& line : voucher.lines) {
        auto& detail = details.AddGroup("detail");
        detail.Add("acccode", line.code).Add("description", line.description);
        // Journal lines carry both columns; debit and credit vouchers carry one amount taken from
        // the side RandomVoucher filled.
        if (voucher.kind == "jv") {
            detail.Add("amountdb", Money(line.debit)).Add("amountcr", Money(line.credit));
        } else {
            detail.Add("amount", Money(voucher.kind == "dv" ? line.debit : line.credit));
        }
    }
    return request.Serialize();
}

std::vector<VoucherLine> ExpectedLines(const Voucher& voucher) { return voucher.lines; }

std::multimap<std::string, StoredVoucher> ReadVouchers(const Books& books) {
    // The books are read through a connection of the harness's own, separate from the server's.
    store::Database db(books.Target(), 1);
    store::Transaction tx(db, store::Intent::Read);
    std::map<long long, std::pair<std::string, StoredVoucher>> byId;
    {
        long long id = 0;
        std::string description, voucherNo, kind;
        soci::statement st = (tx.Sql().prepare << "SELECT id, description, vno, kind FROM vouchers", soci::into(id),
                              soci::into(description), soci::into(voucherNo), soci::into(kind));
        st.execute();
        while (st.fetch()) byId[id] = {description, StoredVoucher{voucherNo, kind, {}}};
    }
    {
        long long id = 0, debit = 0, credit = 0;
        int generated = 0;
        std::string code, description;
        // Ordering by voucher and line number puts each voucher's lines in posted order.
        soci::statement st = (tx.Sql().prepare << "SELECT p.voucher_id, a.code, p.description, p.debit, p.credit,"
                                                  " p.generated FROM postings p JOIN accounts a ON a.id = p.account_id"
                                                  " ORDER BY p.voucher_id, p.line_no",
                              soci::into(id), soci::into(code), soci::into(description), soci::into(debit),
                              soci::into(credit), soci::into(generated));
        st.execute();
        while (st.fetch()) {
            // Rows flagged generated are skipped, leaving only lines comparable with what was
            // sent.
            if (generated) continue;
            byId[id].second.lines.push_back({code, description, debit, credit});
        }
    }
    tx.Commit();
    std::multimap<std::string, StoredVoucher> out;
    // byId iterates in id order and the multimap keeps insertion order among equal keys, so two
    // vouchers with one description appear oldest first.
    for (auto& [id, entry] : byId) out.emplace(entry.first, std::move(entry.second));
    return out;
}

double MsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace faults
