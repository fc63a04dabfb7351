#include "service/trust_store.hpp"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>
#include <system_error>
#include <vector>

#include "service/call_error.hpp"

namespace service {
namespace {

struct Pin {
    std::string host;
    int port;
    std::string fingerprint;
};

std::string Lower(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

std::string Upper(std::string_view text) {
    std::string upper(text);
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return upper;
}

CallError FileError(const std::filesystem::path& file, const std::string& what) {
    return CallError(FailureKind::TrustFile, "The trust file " + file.string() + " " + what);
}

bool ParsePin(const std::string& line, Pin& pin) {
    std::istringstream fields(line);
    std::string port, extra;
    if (!(fields >> pin.host >> port >> pin.fingerprint) || fields >> extra) return false;
    const auto digit = [](unsigned char c) { return std::isdigit(c) != 0; };
    if (port.empty() || port.size() > 5 || !std::all_of(port.begin(), port.end(), digit))
        return false;
    pin.port = std::stoi(port);
    if (pin.port < 1 || pin.port > 65535) return false;
    if (!TrustStore::IsFingerprint(pin.fingerprint)) return false;
    pin.host = Lower(pin.host);
    pin.fingerprint = Upper(pin.fingerprint);
    return true;
}

std::vector<Pin> ReadPins(const std::filesystem::path& file) {
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) {
        if (ec) throw FileError(file, "cannot be read: " + ec.message() + ".");
        return {};
    }
    std::ifstream in(file);
    if (!in) throw FileError(file, "cannot be read.");
    std::vector<Pin> pins;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const auto first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '#') continue;
        Pin pin;
        if (!ParsePin(line, pin)) {
            throw FileError(file, "is damaged at line " + std::to_string(number) +
                                      "; correct or remove that line.");
        }
        pins.push_back(std::move(pin));
    }
    if (in.bad()) throw FileError(file, "cannot be read.");
    return pins;
}

void WritePins(const std::filesystem::path& file, const std::vector<Pin>& pins) {
    std::error_code ec;
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
    auto temporary = file;
    temporary += ".new";
    {
        std::ofstream out(temporary, std::ios::trunc);
        out << "# Server certificates accepted by the user: host port SHA-256 fingerprint\n";
        for (const auto& pin : pins)
            out << pin.host << ' ' << pin.port << ' ' << pin.fingerprint << '\n';
        out.flush();
        if (!out) throw FileError(temporary, "cannot be written.");
    }
    std::filesystem::rename(temporary, file, ec);
    if (ec) throw FileError(file, "cannot be replaced: " + ec.message() + ".");
}

bool Matches(const Pin& pin, std::string_view host, int port) {
    return pin.port == port && pin.host == Lower(host);
}

void CheckHostFitsFile(std::string_view host) {
    const bool fits = !host.empty() && std::none_of(host.begin(), host.end(), [](unsigned char c) {
        return c <= ' ' || c == '#' || c > '~';
    });
    if (!fits) {
        throw CallError(FailureKind::TrustFile, "\"" + std::string(host) + "\" cannot be pinned.");
    }
}

}  // namespace

bool TrustStore::IsFingerprint(std::string_view text) {
    constexpr std::size_t kBytes = 32;
    if (text.size() != kBytes * 3 - 1) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool separator = i % 3 == 2;
        const bool ok =
            separator ? text[i] == ':' : std::isxdigit(static_cast<unsigned char>(text[i])) != 0;
        if (!ok) return false;
    }
    return true;
}

std::optional<std::string> TrustStore::Find(std::string_view host, int port) const {
    for (const auto& pin : ReadPins(file_)) {
        if (Matches(pin, host, port)) return pin.fingerprint;
    }
    return std::nullopt;
}

void TrustStore::Pin(std::string_view host, int port, std::string_view fingerprint) const {
    CheckHostFitsFile(host);
    if (!IsFingerprint(fingerprint)) {
        throw CallError(FailureKind::TrustFile,
                        "\"" + std::string(fingerprint) + "\" is not a SHA-256 fingerprint.");
    }
    auto pins = ReadPins(file_);
    std::erase_if(pins, [&](const auto& pin) { return Matches(pin, host, port); });
    pins.push_back({Lower(host), port, Upper(fingerprint)});
    WritePins(file_, pins);
}

void TrustStore::Forget(std::string_view host, int port) const {
    auto pins = ReadPins(file_);
    if (std::erase_if(pins, [&](const auto& pin) { return Matches(pin, host, port); }) > 0) {
        WritePins(file_, pins);
    }
}

}  // namespace service
