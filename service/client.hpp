#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>

namespace service {

// The two ways the client talks to the service; they differ only in the User-Agent header.
enum class Profile {
    Shared,   // the session's long-lived client
    PerCall,  // a client made for one call and dropped after it
};

struct CallLimits {
    // Name lookup, TCP and TLS handshake together.
    std::chrono::milliseconds connectTimeout{15'000};
    // Once connected, this long without a byte in either direction ends the call.
    std::chrono::milliseconds replyTimeout{120'000};
    // The pump runs at least this often while a call waits.
    std::chrono::milliseconds pumpInterval{100};
    // The largest reply is a report: the voucher book of books of a million postings is about
    // 140 MB with everyday names and descriptions (some 140 bytes a row), 300 MB with long ones.
    std::size_t maxReplyBytes{std::size_t{512} << 20};
};

// How one call waits for its reply; the defaults suit every ordinary operation.
struct CallOptions {
    // Wait for the reply however long the server stays silent, until it comes or the user
    // cancels: for work the service may do for minutes before it answers (backups, restores,
    // reports over large books). The connect time-out still holds, and TCP keep-alive probes
    // notice a server that vanished.
    bool waitUntilAnswered = false;
    // Sent as the Idempotency-Key header when not empty: the service answers a request whose key
    // it has seen with the outcome of the first, so saving again after a cancelled or timed-out
    // call cannot book the same thing twice.
    std::string idempotencyKey;

    // The options of a call that waits until it is answered.
    static CallOptions UntilAnswered() {
        CallOptions options;
        options.waitUntilAnswered = true;
        return options;
    }
};

// One waiting call, as the pump sees it. Cancel() may be called from the pump (a Cancel button
// whose click the pump processes) or from any thread; the call then fails as cancelled at the
// next slice.
class CallProgress {
public:
    CallProgress(std::string host, int port, std::string path);

    const std::string& Host() const noexcept { return host_; }
    int Port() const noexcept { return port_; }
    const std::string& Path() const noexcept { return path_; }
    std::chrono::milliseconds Elapsed() const;

    void Cancel() noexcept { cancelled_ = true; }
    bool CancelRequested() const noexcept { return cancelled_; }

private:
    std::string host_;
    int port_;
    std::string path_;
    std::chrono::steady_clock::time_point started_;
    std::atomic<bool> cancelled_{false};
};

// Keeps the program alive while a call waits: the desktop client processes its window events
// here and shows a busy indicator with Cancel once Elapsed() passes a moment.
class WaitPump {
public:
    virtual ~WaitPump() = default;
    // Runs on the calling thread between network waits. It may start another call on another
    // client (that call runs to its end first); the same client refuses with FailureKind::Busy.
    virtual void Pump(CallProgress& call) = 0;
    // Runs once when a call ends, whether it succeeded or failed, so a busy indicator can go.
    virtual void CallEnded(const CallProgress& call) { static_cast<void>(call); }
};

// Settings and state shared by every call of the program: the pump, the time-outs, where pinned
// certificates are kept, and whether some call is waiting right now.
class CallEnvironment {
public:
    // Not owned; nullptr waits without pumping.
    void SetPump(WaitPump* pump) noexcept { pump_ = pump; }
    WaitPump* Pump() const noexcept { return pump_; }

    void SetLimits(const CallLimits& limits) { limits_ = limits; }
    const CallLimits& Limits() const noexcept { return limits_; }

    // The file of pinned certificates (see TrustStore). Empty: nothing is pinned, so a server
    // whose certificate does not verify can never be reached.
    void SetTrustFile(std::filesystem::path file) { trustFile_ = std::move(file); }
    const std::filesystem::path& TrustFile() const noexcept { return trustFile_; }

    // A PEM file of authorities trusted besides the system's (a company's own authority).
    void SetExtraAuthorities(std::filesystem::path file) { extraAuthorities_ = std::move(file); }
    const std::filesystem::path& ExtraAuthorities() const noexcept { return extraAuthorities_; }

    // True while some call waits, nested ones included: input that could start a request is held
    // back meanwhile.
    bool CallInProgress() const noexcept { return callsWaiting_ > 0; }
    int CallsWaiting() const noexcept { return callsWaiting_; }

private:
    friend class WaitingMark;
    WaitPump* pump_ = nullptr;
    CallLimits limits_;
    std::filesystem::path trustFile_;
    std::filesystem::path extraAuthorities_;
    int callsWaiting_ = 0;
};

// A client profile instance. The shared one lives with the session; a per-call one around a call.
// A client sends one request at a time.
class Client {
public:
    Client(Profile profile, CallEnvironment& environment)
        : profile_(profile), environment_(environment) {}
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    Profile GetProfile() const noexcept { return profile_; }
    CallEnvironment& Environment() const noexcept { return environment_; }
    // True while a call on this client waits for its reply.
    bool Waiting() const noexcept { return waiting_; }

private:
    friend class WaitingMark;
    Profile profile_;
    CallEnvironment& environment_;
    bool waiting_ = false;
};

// Marks a client and its environment as waiting for the lifetime of one call.
class WaitingMark {
public:
    explicit WaitingMark(Client& client);
    ~WaitingMark();
    WaitingMark(const WaitingMark&) = delete;
    WaitingMark& operator=(const WaitingMark&) = delete;

private:
    Client& client_;
};

}  // namespace service
