#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace service {

// The certificates the user has accepted, one per host and port, kept in a small text file:
//
//   # comment
//   <host> <port> <SHA-256 fingerprint>
//
// Host names compare without regard to letter case. The file is read on every look-up and
// rewritten whole (through a temporary file and a rename) on every change, so several windows or
// program instances see each other's pins. A missing file holds no pins. A malformed file throws
// CallError (TrustFile) naming the file and line rather than silently dropping pins.
class TrustStore {
public:
    explicit TrustStore(std::filesystem::path file) : file_(std::move(file)) {}

    std::optional<std::string> Find(std::string_view host, int port) const;
    // Pins `fingerprint` for host and port, replacing an earlier pin there.
    void Pin(std::string_view host, int port, std::string_view fingerprint) const;
    // Removes the pin of host and port, if any (after the server's owner confirmed a new
    // certificate).
    void Forget(std::string_view host, int port) const;

    // True for 32 upper- or lower-case hex pairs joined by ":".
    static bool IsFingerprint(std::string_view text);

private:
    std::filesystem::path file_;
};

}  // namespace service
