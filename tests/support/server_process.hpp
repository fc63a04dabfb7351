#pragma once

#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

namespace test_support {

// The quillmark-server program these tests were built with.
std::filesystem::path ServerProgram();

// Runs the server program with `arguments` to its end; returns its exit status, and its output
// (standard output and error together) in `output`.
int RunServerCommand(const std::vector<std::string>& arguments, std::string& output);

// `quillmark-server serve` as its own process on a free loopback port, as an administrator runs
// it; its log goes to `logFile`. Stopped with SIGTERM, as a service manager stops it.
class ServerProcess {
public:
    // Starts the program with `arguments` after "serve --listen 127.0.0.1:0" and waits until it
    // says where it listens; throws std::runtime_error (with the log) when it ends or takes too long.
    ServerProcess(const std::vector<std::string>& arguments, std::filesystem::path logFile);
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    unsigned short Port() const { return port_; }
    // Asks it to stop and waits until it has; returns its exit status.
    int Stop();

private:
    pid_t pid_ = -1;
    unsigned short port_ = 0;
    std::filesystem::path logFile_;
};

}  // namespace test_support
