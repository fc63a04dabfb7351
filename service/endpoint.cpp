/*
 * Checks a host, a port text and an operation path, and builds from them the URL and Host header
 * of a call. Every refusal throws CallError with InvalidAddress.
 */
#include "service/endpoint.hpp"

#include <algorithm>
#include <cstdint>

#include "service/call_error.hpp"

namespace service {
namespace {

constexpr int kHttpsPort = 443;
constexpr int kNotANumberPort = 80;
constexpr int kHighestPort = 65535;

// Any byte at or below the space, control bytes included, counts as blank at either end.
std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') text.remove_prefix(1);
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.remove_suffix(1);
    return text;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Optional sign, then decimal digits only. Values too large for any port saturate, so that
// "99999999999" is a number out of range rather than "not a number".
bool ParseWholeNumber(std::string_view text, std::int64_t& value) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty() || !std::all_of(text.begin(), text.end(), IsDigit)) return false;
    value = 0;
    // Caps the value at 65536, one past the highest port: "99999999999" ends as 65536 and fails
    // the range check instead of overflowing.
    for (char c : text) value = std::min<std::int64_t>(value * 10 + (c - '0'), kHighestPort + 1);
    // "-5" becomes -5, which is below 1 and so throws in ResolvePort.
    if (negative) value = -value;
    return true;
}

bool IsHostNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || IsDigit(c) || c == '-' || c == '.' ||
           c == '_';
}

bool IsIpv6Char(char c) {
    return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' || c == '.';
}

// Accepts a DNS name, an IPv4 address, or an IPv6 address with or without brackets. Anything
// else (blanks, "/", "@", "?", "#") would change the meaning of the address, so it is refused.
std::string ValidHost(std::string_view host) {
    if (host.empty()) throw CallError(FailureKind::InvalidAddress, "No server address is set.");
    std::string_view bare = host;
    if (bare.size() >= 2 && bare.front() == '[' && bare.back() == ']') {
        bare = bare.substr(1, bare.size() - 2);
    }
    // A colon anywhere selects the IPv6 alphabet; without one, brackets are not allowed.
    const bool ipv6 = bare.find(':') != std::string_view::npos;
    const bool valid =
        !bare.empty() && (ipv6 ? std::all_of(bare.begin(), bare.end(), IsIpv6Char)
                               : std::all_of(bare.begin(), bare.end(), IsHostNameChar));
    // The size check refuses a bracketed name: "[a.b]" strips to "a.b", which is shorter than the
    // host, so it throws.
    if (!valid || (!ipv6 && bare.size() != host.size())) {
        throw CallError(FailureKind::InvalidAddress,
                        "\"" + std::string(host) + "\" is not a valid server address.");
    }
    return std::string(bare);
}

bool IsPrintable(char c) {
    return c >= ' ' && c <= '~';
}

bool IsPathChar(char c) {
    return IsHostNameChar(c) || c == '/';
}

}  // namespace

int ResolvePort(std::string_view portText) {
    const auto trimmed = TrimBlanks(portText);
    if (trimmed.empty()) return kHttpsPort;
    std::int64_t value = 0;
    // "abc" is not a number and yields port 80 without an error.
    if (!ParseWholeNumber(trimmed, value)) return kNotANumberPort;
    if (value < 1 || value > kHighestPort) {
        throw CallError(FailureKind::InvalidAddress,
                        "The port " + std::string(trimmed) + " is out of range (1 to 65535).");
    }
    return static_cast<int>(value);
}

Endpoint ResolveEndpoint(std::string_view host, std::string_view portText, std::string_view path) {
    Endpoint endpoint;
    endpoint.host = ValidHost(host);
    endpoint.port = ResolvePort(portText);
    const auto trimmedPort = TrimBlanks(portText);
    // The trimmed text travels in the Host header, so it must be printable. "8\t0" yields 80 from
    // ResolvePort but is refused here.
    if (!std::all_of(trimmedPort.begin(), trimmedPort.end(), IsPrintable)) {
        throw CallError(FailureKind::InvalidAddress, "The port text is not valid.");
    }
    if (path.empty() || !std::all_of(path.begin(), path.end(), IsPathChar)) {
        throw CallError(FailureKind::InvalidAddress,
                        "\"" + std::string(path) + "\" is not a valid operation path.");
    }
    const bool ipv6 = endpoint.host.find(':') != std::string::npos;
    // IPv6 addresses get their brackets back so the colon before the port is unambiguous.
    const std::string urlHost = ipv6 ? "[" + endpoint.host + "]" : endpoint.host;
    endpoint.url =
        "https://" + urlHost + ":" + std::to_string(endpoint.port) + "/" + std::string(path);
    const std::string portInHeader = trimmedPort.empty() ? "443" : std::string(trimmedPort);
    // Port text "8443" gives "h:8443", empty gives "h:443", "80" gives "h" alone, and "web"
    // connects to 80 but sends "h:web".
    endpoint.hostHeader = portInHeader == "80" ? urlHost : urlHost + ":" + portInHeader;
    return endpoint;
}

}  // namespace service
