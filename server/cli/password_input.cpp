/*
 * Gets a password from a named file, standard input, or a terminal prompt during which a
 * HiddenInput keeps the typed line from being echoed.
 */
#include "server/cli/password_input.hpp"

#include <fstream>
#include <iostream>
#include <stdexcept>

#include <termios.h>
#include <unistd.h>

namespace cli {
namespace {

std::string FirstLine(std::istream& in, const std::string& from) {
    std::string line;
    // Fails only when nothing at all was read; an empty first line gives an empty password, and a
    // last line without a newline still counts.
    if (!std::getline(in, line) && line.empty()) throw std::runtime_error("No password could be read from " + from + ".");
    // Drops the carriage return that CRLF line ends leave.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

// Turns the terminal's echo off for as long as it lives.
class HiddenInput {
public:
    HiddenInput() {
        // When standard input is no terminal nothing changes, and the destructor restores nothing.
        if (tcgetattr(STDIN_FILENO, &saved_) != 0) return;
        termios quiet = saved_;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        active_ = tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
    }
    ~HiddenInput() {
        if (active_) tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_);
    }
    HiddenInput(const HiddenInput&) = delete;
    HiddenInput& operator=(const HiddenInput&) = delete;

private:
    termios saved_{};
    bool active_ = false;
};

std::string Typed(const std::string& prompt) {
    std::cerr << prompt << std::flush;
    std::string line;
    {
        HiddenInput hidden;
        std::getline(std::cin, line);
    }
    // The newline of the Enter key was not echoed, so one is written to end the prompt line.
    std::cerr << '\n';
    return line;
}

}  // namespace

std::string ReadPassword(const std::string& file, const std::string& prompt, bool confirm) {
    if (file == "-") return FirstLine(std::cin, "standard input");
    if (!file.empty()) {
        std::ifstream in(file);
        if (!in) throw std::runtime_error("Cannot read the password file " + file + ".");
        return FirstLine(in, file);
    }
    if (!isatty(STDIN_FILENO)) return FirstLine(std::cin, "standard input");
    const std::string password = Typed(prompt);
    if (confirm && Typed("Again: ") != password) throw std::runtime_error("The two passwords differ; nothing changed.");
    return password;
}

}  // namespace cli
