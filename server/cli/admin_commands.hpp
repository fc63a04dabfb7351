#pragma once

#include <string>

#include <CLI/CLI.hpp>

#include "server/tools/audit_list.hpp"

namespace cli {

// The commands an administrator runs on the server beside serving: set-password, audit and
// close-period. They add themselves to the program's command line.
class AdminCommands {
public:
    explicit AdminCommands(CLI::App& app);

    // Whether one of them was given.
    bool Parsed() const;
    // Runs it on the books at `target` (a SQLite file or a postgresql:// URL), which must exist;
    // returns the exit code. Throws std::runtime_error with a message for people.
    int Run(const std::string& target);

private:
    int SetPassword(const std::string& target);
    int Audit(const std::string& target);
    int ClosePeriod(const std::string& target);

    CLI::App* setPassword_ = nullptr;
    CLI::App* audit_ = nullptr;
    CLI::App* closePeriod_ = nullptr;

    std::string userName_ = "admin";
    std::string passwordFile_;
    std::string until_;
    tools::AuditFilter filter_;
    std::string fromText_;
    std::string toText_;
    std::string format_ = "text";
    std::string output_;
};

}  // namespace cli
