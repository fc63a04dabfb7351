/*
 * Reads, checks and rewrites the pin file that TrustStore describes. Each public call reads the
 * whole file through ReadContents. Pin, Forget and RecordVerified first take ChangeLock, then read
 * the file, edit the in-memory Contents and pass it to WriteContents, which writes a temporary
 * file, syncs it and renames it over the old one. Hosts are lowered and fingerprints uppered both
 * when parsed and when stored, so the Matches helpers only lower the host they are asked about. A
 * bad pin line throws, but a malformed verified mark is dropped quietly and so disappears at the
 * next rewrite.
 */
#include "service/trust_store.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>
#include <vector>

#include "service/call_error.hpp"

namespace service {
namespace {

// One parsed pin line: the host is lower case, the port is 1 to 65535, and the fingerprint is in
// upper-case hex.
struct Pin {
    std::string host;
    int port;
    std::string fingerprint;
};

struct Verified {
    std::string host;
    int port;
};

// Only pins and verified marks are kept, so a rewrite drops any other comment the user wrote in
// the file.
struct Contents {
    std::vector<Pin> pins;
    std::vector<Verified> verified;
};

// The trailing blank is part of the mark, so "#verified host 443" is not a mark.
constexpr std::string_view kVerifiedMark = "# verified ";

// Each char goes through unsigned char first, because std::tolower and std::toupper are undefined
// for negative values other than EOF.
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

// The message starts with the path, for example "The trust file /home/u/pins cannot be read."
CallError FileError(const std::filesystem::path& file, const std::string& what) {
    return CallError(FailureKind::TrustFile, "The trust file " + file.string() + " " + what);
}

// Allowing at most five digits, and digits only, means std::stoi never sees a sign, a blank or an
// overflow. "99999" still fails the range check, and "0" is rejected.
bool ParsePort(const std::string& text, int& port) {
    const auto digit = [](unsigned char c) { return std::isdigit(c) != 0; };
    if (text.empty() || text.size() > 5 || !std::all_of(text.begin(), text.end(), digit)) return false;
    port = std::stoi(text);
    return port >= 1 && port <= 65535;
}

bool ParsePin(const std::string& line, Pin& pin) {
    std::istringstream fields(line);
    std::string port, extra;
    // Exactly three blank-separated fields are needed, and reading a fourth token succeeds only
    // when there is extra text, which makes the line invalid.
    if (!(fields >> pin.host >> port >> pin.fingerprint) || fields >> extra) return false;
    if (!ParsePort(port, pin.port)) return false;
    if (!TrustStore::IsFingerprint(pin.fingerprint)) return false;
    pin.host = Lower(pin.host);
    pin.fingerprint = Upper(pin.fingerprint);
    return true;
}

// A "# verified host port" line; other comments are not verified marks.
bool ParseVerified(const std::string& line, Verified& verified) {
    // The mark must start at column 0. An indented "  # verified" line is still skipped as a
    // comment by ReadContents, but it is not recorded.
    if (!line.starts_with(kVerifiedMark)) return false;
    std::istringstream fields(line.substr(kVerifiedMark.size()));
    std::string port, extra;
    if (!(fields >> verified.host >> port) || fields >> extra) return false;
    verified.host = Lower(verified.host);
    return ParsePort(port, verified.port);
}

Contents ReadContents(const std::filesystem::path& file) {
    std::error_code ec;
    // exists() can fail, for example when a parent directory cannot be searched. Only a clean "no"
    // counts as an empty store.
    if (!std::filesystem::exists(file, ec)) {
        if (ec) throw FileError(file, "cannot be read: " + ec.message() + ".");
        return {};
    }
    std::ifstream in(file);
    if (!in) throw FileError(file, "cannot be read.");
    Contents contents;
    std::string line;
    // The number counts every physical line, including blanks and comments, so the error names the
    // line an editor shows.
    for (int number = 1; std::getline(in, line); ++number) {
        // Strips the CR of files saved with CRLF line ends before the fields are split.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const auto first = line.find_first_not_of(" \t");
        if (first == std::string::npos) continue;
        if (line[first] == '#') {
            Verified verified;
            if (ParseVerified(line, verified)) contents.verified.push_back(std::move(verified));
            continue;
        }
        Pin pin;
        if (!ParsePin(line, pin)) {
            throw FileError(file, "is damaged at line " + std::to_string(number) +
                                      "; correct or remove that line.");
        }
        contents.pins.push_back(std::move(pin));
    }
    // getline ends by setting failbit at end of file; only badbit means the read itself failed.
    if (in.bad()) throw FileError(file, "cannot be read.");
    return contents;
}

// Loops because write() may write less than asked. It retries on EINTR, and it treats a zero
// return as failure so the loop cannot spin forever.
void WriteAll(int fd, const std::string& text, const std::filesystem::path& file) {
    std::size_t done = 0;
    while (done < text.size()) {
        const auto n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw FileError(file, "cannot be written.");
        done += static_cast<std::size_t>(n);
    }
}

// The text is always a fixed header line, then every pin in stored order, then every verified
// mark.
void WriteContents(const std::filesystem::path& file, const Contents& contents) {
    std::string text = "# Server certificates accepted by the user: host port SHA-256 fingerprint\n";
    for (const auto& pin : contents.pins) {
        text += pin.host + ' ' + std::to_string(pin.port) + ' ' + pin.fingerprint + '\n';
    }
    for (const auto& verified : contents.verified) {
        text += std::string(kVerifiedMark) + verified.host + ' ' + std::to_string(verified.port) + '\n';
    }
    // A name of its own, so that two programs writing at once never write into one file.
    std::string temporary = file.string() + ".XXXXXX";
    // The temporary file sits beside the target, so the later rename stays on one file system and
    // replaces the old file in one step.
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) throw FileError(file, "cannot be written: " + std::string(std::strerror(errno)) + ".");
    try {
        WriteAll(fd, text, file);
        // Syncing before the rename means the name never points at a file whose data is not yet on
        // disk.
        if (::fsync(fd) != 0) throw FileError(file, "cannot be written.");
    } catch (...) {
        ::close(fd);
        ::unlink(temporary.c_str());
        // On any failure the temporary file is removed and the old file is left as it was.
        throw;
    }
    ::close(fd);
    std::error_code ec;
    std::filesystem::rename(temporary, file, ec);
    if (ec) {
        ::unlink(temporary.c_str());
        throw FileError(file, "cannot be replaced: " + ec.message() + ".");
    }
}

// Holds the change lock of `file` while a change reads, edits and writes it.
class ChangeLock {
public:
    // Creates the directory if needed and ignores errors there, since a failing open reports them.
    // The lock lives on a separate ".lock" file because the data file is replaced by rename, and a
    // lock on it would stay on the old file.
    explicit ChangeLock(const std::filesystem::path& file) {
        std::error_code ec;
        if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
        const std::string lockFile = file.string() + ".lock";
        fd_ = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ < 0) throw FileError(file, "cannot be locked: " + std::string(std::strerror(errno)) + ".");
        // flock blocks until this process holds the lock exclusively, retrying when a signal
        // interrupts it.
        while (::flock(fd_, LOCK_EX) != 0) {
            if (errno == EINTR) continue;
            ::close(fd_);
            throw FileError(file, "cannot be locked: " + std::string(std::strerror(errno)) + ".");
        }
    }
    ~ChangeLock() { ::close(fd_); }  // closing releases the lock
    // Not copyable, so the descriptor, and with it the lock, is closed exactly once.
    ChangeLock(const ChangeLock&) = delete;
    ChangeLock& operator=(const ChangeLock&) = delete;

private:
    int fd_ = -1;
};

bool Matches(const Pin& pin, std::string_view host, int port) {
    return pin.port == port && pin.host == Lower(host);
}

bool Matches(const Verified& verified, std::string_view host, int port) {
    return verified.port == port && verified.host == Lower(host);
}

// Rejects empty hosts, blanks and control characters, '#', and bytes above '~'. A host must stay
// one field and must not turn its line into a comment: "my host" would split into two fields.
void CheckHostFitsFile(std::string_view host) {
    const bool fits = !host.empty() && std::none_of(host.begin(), host.end(), [](unsigned char c) {
        return c <= ' ' || c == '#' || c > '~';
    });
    if (!fits) {
        throw CallError(FailureKind::TrustFile, "\"" + std::string(host) + "\" cannot be pinned.");
    }
}

}  // namespace

// 32 bytes give 32*3-1 = 95 characters. Positions 2, 5, 8 and so on must be ':', and all the
// others must be hex digits.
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

// Reads the file without the lock; the atomic rename means it sees either the old file or the new
// one. If a hand-edited file pins a host twice, the later line wins.
TrustStore::Entry TrustStore::Look(std::string_view host, int port) const {
    const auto contents = ReadContents(file_);
    Entry entry;
    for (const auto& pin : contents.pins) {
        if (Matches(pin, host, port)) entry.pinned = pin.fingerprint;
    }
    entry.verifiedBefore = std::any_of(contents.verified.begin(), contents.verified.end(),
                                       [&](const auto& verified) { return Matches(verified, host, port); });
    return entry;
}

// Input is checked before the lock is taken, so a bad call never touches the file. Erasing and
// then appending keeps one pin per host and port and moves the new pin to the end.
void TrustStore::Pin(std::string_view host, int port, std::string_view fingerprint) const {
    CheckHostFitsFile(host);
    if (!IsFingerprint(fingerprint)) {
        throw CallError(FailureKind::TrustFile,
                        "\"" + std::string(fingerprint) + "\" is not a SHA-256 fingerprint.");
    }
    const ChangeLock lock(file_);
    auto contents = ReadContents(file_);
    std::erase_if(contents.pins, [&](const auto& pin) { return Matches(pin, host, port); });
    contents.pins.push_back({Lower(host), port, Upper(fingerprint)});
    WriteContents(file_, contents);
}

// The file is rewritten only when a pin was actually removed. Verified marks for the host are
// kept.
void TrustStore::Forget(std::string_view host, int port) const {
    const ChangeLock lock(file_);
    auto contents = ReadContents(file_);
    if (std::erase_if(contents.pins, [&](const auto& pin) { return Matches(pin, host, port); }) > 0) {
        WriteContents(file_, contents);
    }
}

// Returns before writing when the host and port are already recorded, so repeated calls do not
// rewrite the file.
void TrustStore::RecordVerified(std::string_view host, int port) const {
    CheckHostFitsFile(host);
    const ChangeLock lock(file_);
    auto contents = ReadContents(file_);
    const bool known = std::any_of(contents.verified.begin(), contents.verified.end(),
                                   [&](const auto& verified) { return Matches(verified, host, port); });
    if (known) return;
    contents.verified.push_back({Lower(host), port});
    WriteContents(file_, contents);
}

}  // namespace service
