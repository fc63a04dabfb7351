/*
 * Runs the server program as a child process for tests. Spawn starts it with posix_spawn, appends
 * its standard output and error to one file, and turns off the address sanitizer's leak report.
 * RunServerCommand captures that output in a temporary file, waits for the child to end, and
 * returns the output with a shell-style exit status. ServerProcess starts "serve" on port 0 and
 * polls its log until a line names the chosen port, the child exits, or 60 seconds pass. Stop
 * sends SIGTERM and reaps the child, and the destructor calls Stop.
 */
#include "tests/support/server_process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <thread>

// The calling process's environment, copied into the child's in Spawn except for any ASAN_OPTIONS
// entry.
extern char** environ;

namespace test_support {
namespace {

// Reads the whole file as text; a file that cannot be read gives an empty string, which the
// startup poll treats as not listening yet.
std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Starts the program with its output going to `outputFile`. A sanitizer build reports leaks at
// exit, which is not what these tests judge.
pid_t Spawn(const std::vector<std::string>& arguments, const std::filesystem::path& outputFile) {
    // posix_spawn, unlike posix_spawnp, gets this full path as argv[0], so there is no PATH
    // search.
    std::vector<std::string> all{ServerProgram().string()};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // These pointers point into `all`, which must stay alive and unchanged until posix_spawn has
    // returned.
    for (auto& argument : all) argv.push_back(argument.data());
    argv.push_back(nullptr);
    // Our own ASAN_OPTIONS goes first and the inherited one is dropped below (rfind at 0 is a
    // starts-with test), so the child sees only detect_leaks=0.
    std::vector<std::string> variables{"ASAN_OPTIONS=detect_leaks=0"};
    for (char** entry = environ; *entry; ++entry) {
        if (std::string_view(*entry).rfind("ASAN_OPTIONS=", 0) != 0) variables.emplace_back(*entry);
    }
    std::vector<char*> envp;
    for (auto& variable : variables) envp.push_back(variable.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // These actions run in the child only: descriptor 1 becomes the file (created 0600 if absent,
    // appended to), and descriptor 2 a copy of it, so both streams land in one file in write
    // order.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t pid = -1;
    // posix_spawn returns an error number instead of setting errno, which is why strerror is given
    // its result.
    const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (failed) throw std::runtime_error("Cannot start " + all.front() + ": " + std::strerror(failed));
    return pid;
}

// Shell convention: a normal exit gives its code, and a death by signal gives 128 plus the signal
// number, so SIGTERM (15) gives 143.
int ExitStatus(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }

}  // namespace

std::filesystem::path ServerProgram() { return QUILLMARK_SERVER_PROGRAM; }

int RunServerCommand(const std::vector<std::string>& arguments, std::string& output) {
    // mkstemp fills in the six X characters in place and creates the file; the descriptor is
    // closed because Spawn reopens the file by name in the child.
    char name[] = "/tmp/quillmark-command-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) throw std::runtime_error("Cannot make a temporary file");
    close(fd);
    const pid_t pid = Spawn(arguments, name);
    int status = 0;
    // The output is read only after the child has ended, so it is complete.
    waitpid(pid, &status, 0);
    output = ReadFile(name);
    std::filesystem::remove(name);
    return ExitStatus(status);
}

ServerProcess::ServerProcess(const std::vector<std::string>& arguments, std::filesystem::path logFile)
    : logFile_(std::move(logFile)) {
    // Port 0 lets the kernel pick a free port; the real one is learned from the log.
    std::vector<std::string> all{"serve", "--listen", "127.0.0.1:0"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    pid_ = Spawn(all, logFile_);
    static const std::regex kListening(R"(Serving .* on https://127\.0\.0\.1:(\d+))");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        std::smatch found;
        const std::string log = ReadFile(logFile_);
        if (std::regex_search(log, found, kListening)) {
            port_ = static_cast<unsigned short>(std::stoi(found[1]));
            return;
        }
        int status = 0;
        // WNOHANG checks for an early exit without blocking; clearing pid_ makes a later Stop
        // treat the process as already reaped.
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            throw std::runtime_error("quillmark-server serve ended (" + std::to_string(ExitStatus(status)) +
                                     "):\n" + ReadFile(logFile_));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The child is still running here; it must be stopped now because a destructor does not run
    // for an object whose constructor throws.
    Stop();
    throw std::runtime_error("quillmark-server serve did not start listening:\n" + ReadFile(logFile_));
}

ServerProcess::~ServerProcess() { Stop(); }

int ServerProcess::Stop() {
    // pid_ is -1 after a reap, so a second Stop, such as the destructor's after an explicit Stop,
    // returns 0 without signalling.
    if (pid_ < 0) return 0;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return ExitStatus(status);
}

}  // namespace test_support
