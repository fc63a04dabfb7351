#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <pugixml.hpp>

// The fault harness: a real quillmark-server process driven through crashes, full disks and
// floods, and books checked after each. Each run prints its figures; a failed expectation throws
// HarnessFailure, which the program reports and exits non-zero with.
namespace faults {

struct HarnessFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Exit code of a part that cannot run here (no privileges to mount, say); the tests count it as
// skipped.
inline constexpr int kSkipped = 77;
struct Skipped : std::runtime_error {
    using std::runtime_error::runtime_error;
};

void Expect(bool condition, const std::string& what);

struct Options {
    std::string server;    // the quillmark-server program
    std::string postgres;  // a PostgreSQL URL: use it instead of SQLite
    int rounds = 10;       // kills, disk-full rounds
    int clients = 8;
    int seconds = 20;  // how long a flood lasts
    bool verbose = false;
};

// Runs `program` with `args` to its end; returns its exit status. Its output goes to `log`.
int RunToEnd(const std::string& program, const std::vector<std::string>& args, const std::filesystem::path& log);

// The books one run works on: a SQLite file in `dir`, or a schema of its own in PostgreSQL.
class Books {
public:
    Books(const Options& options, const std::filesystem::path& dir);
    ~Books();
    Books(const Books&) = delete;
    Books& operator=(const Books&) = delete;

    // Arguments that name the books for any sub-command.
    std::vector<std::string> Where() const;
    const std::filesystem::path& Dir() const { return dir_; }
    const std::string& Target() const { return target_; }  // for store::Database
    bool OnPostgres() const { return !schema_.empty(); }

    // `quillmark-server init` with the admin password from a file.
    void Init(const Options& options);
    // `quillmark-server check`; throws HarnessFailure with its output when the books are not sound.
    void Check(const Options& options) const;

private:
    std::filesystem::path dir_;
    std::string postgres_;
    std::string schema_;
    std::string target_;
};

inline const std::string kAdminPassword = "harness-password-1";

// quillmark-server serve as a child process, its output appended to a log file.
class ServerProcess {
public:
    // The log goes to `log`, by default server.log beside the books.
    ServerProcess(const Options& options, const Books& books, std::vector<std::string> extra = {},
                  std::filesystem::path log = {});
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    // Starts it and returns once it serves (on the port of the first start, after a restart).
    void Start();
    void Kill();  // SIGKILL, as a crash or a power cut of the process would end it
    void Stop();  // SIGTERM, a graceful stop
    bool Running() const { return pid_ > 0; }
    unsigned short Port() const { return port_; }
    std::filesystem::path Log() const { return log_; }

private:
    void Reap();

    std::string program_;
    std::vector<std::string> args_;
    std::filesystem::path log_;
    pid_t pid_ = -1;
    unsigned short port_ = 0;
};

// A client of the running server, as the desktop client talks to it.
class Client {
public:
    Client(unsigned short port, std::string from = "127.0.0.1") : port_(port), from_(std::move(from)) {}

    // Logs in as admin (retrying while the server is not there yet, up to `patience`).
    void LogIn(std::chrono::seconds patience = std::chrono::seconds(60));
    // The reply of one operation; throws std::exception when the exchange fails.
    pugi::xml_document Call(const std::string& path, const std::string& requestText) const;
    const std::string& Session() const { return session_; }

private:
    unsigned short port_;
    std::string from_;
    std::string session_;
};

// One voucher as the harness sends it and expects to find it.
struct VoucherLine {
    std::string code;
    std::string description;
    long long debit = 0;  // cents
    long long credit = 0;
    bool operator==(const VoucherLine&) const = default;
};

struct Voucher {
    std::string kind;  // dv, cv, jv
    std::string date;
    std::string description;  // unique per voucher, so it can be found again
    std::vector<VoucherLine> lines;  // as sent; dv and cv amounts are in debit (dv) or credit (cv)
};

// A random voucher of 1 to 6 lines; `tag` makes its description unique; `padding` lengthens
// each line's description.
Voucher RandomVoucher(std::mt19937_64& random, const std::string& tag, std::size_t padding = 0);
std::string CreateRequest(const Voucher& voucher, const std::string& session);

// What the books hold: each voucher by description, with its number and its lines as posted (the
// generated cash line left out).
struct StoredVoucher {
    std::string voucherNo;
    std::string kind;
    std::vector<VoucherLine> lines;
};
std::multimap<std::string, StoredVoucher> ReadVouchers(const Books& books);

// The lines a voucher is stored with.
std::vector<VoucherLine> ExpectedLines(const Voucher& voucher);

std::string Money(long long cents);

// Milliseconds since `start`.
double MsSince(std::chrono::steady_clock::time_point start);

int RunCrash(const Options& options);
int RunDiskFull(const Options& options);
int RunFlood(const Options& options);

}  // namespace faults
