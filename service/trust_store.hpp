#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace service {

// The certificates the user has accepted, one per host and port, and the servers whose
// certificate once verified through a trusted authority, kept in a small text file:
//
//   # comment
//   <host> <port> <SHA-256 fingerprint>
//   # verified <host> <port>
//
// The "# verified" lines read as comments to programs that do not know them. Host names compare
// without regard to letter case. The file is read on every look-up; a change takes a lock (a
// ".lock" file beside it, so that programs changing it at once each keep their change) and
// rewrites the file whole through a temporary file of a unique name and a rename, so readers never
// see half a file. A missing file holds nothing. A malformed file throws CallError (TrustFile)
// naming the file and line rather than silently dropping pins.
class TrustStore {
public:
    explicit TrustStore(std::filesystem::path file) : file_(std::move(file)) {}

    struct Entry {
        std::optional<std::string> pinned;  // the accepted fingerprint
        bool verifiedBefore = false;        // its certificate once verified through an authority
    };
    Entry Look(std::string_view host, int port) const;

    std::optional<std::string> Find(std::string_view host, int port) const { return Look(host, port).pinned; }
    // Pins `fingerprint` for host and port, replacing an earlier pin there.
    void Pin(std::string_view host, int port, std::string_view fingerprint) const;
    // Removes the pin of host and port, if any (after the server's owner confirmed a new
    // certificate).
    void Forget(std::string_view host, int port) const;
    // Remembers that host and port presented a certificate that verified through an authority,
    // so that a later self-signed one is questioned harder.
    void RecordVerified(std::string_view host, int port) const;

    // True for 32 upper- or lower-case hex pairs joined by ":".
    static bool IsFingerprint(std::string_view text);

private:
    std::filesystem::path file_;
};

}  // namespace service
