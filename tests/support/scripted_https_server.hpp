#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/support/tls_test_certificates.hpp"

namespace test_support {

// What the scripted server does once it has read a whole request.
struct ScriptedReply {
    std::string bytes;      // sent exactly as they are, then the connection is closed
    bool silent = false;    // send nothing and hold the connection open until the server stops
    bool keepOpen = false;  // after sending, wait for another request on the same connection
    std::chrono::milliseconds delay{0};  // how long the server stays silent before it sends

    // A complete reply: "HTTP/1.0 <status> <reason>", the extra header lines, Content-Length,
    // a blank line and the body.
    static ScriptedReply Http(int status, std::string_view reason, std::string_view body,
                              const std::vector<std::string>& headerLines = {});
    static ScriptedReply Xml(std::string_view document) { return Http(200, "OK", document); }
    static ScriptedReply Raw(std::string bytes) { return {std::move(bytes), false, false, {}}; }
    static ScriptedReply Silence() { return {{}, true, false, {}}; }
    // The same reply, sent only after `wait` of silence (a server working on a long request).
    ScriptedReply After(std::chrono::milliseconds wait) const {
        auto held = *this;
        held.delay = wait;
        return held;
    }
};

// A request as it arrived, split for assertions; `raw` holds the exact bytes.
struct RecordedRequest {
    std::string raw;
    std::string requestLine;
    std::vector<std::pair<std::string, std::string>> headers;  // in order, names as sent
    std::string body;

    // The value of the first header named `name` (any letter case); empty when absent.
    std::string Header(std::string_view name) const;
    bool HasHeader(std::string_view name) const;
};

// An HTTPS server on 127.0.0.1 (a free port) that answers each request with the next scripted
// reply and records what it received. When the script runs out it answers 500. One thread, started
// by the constructor and stopped (every connection closed) by Stop() or the destructor.
class ScriptedHttpsServer {
public:
    explicit ScriptedHttpsServer(const TestCertificate& certificate);
    ~ScriptedHttpsServer();
    ScriptedHttpsServer(const ScriptedHttpsServer&) = delete;
    ScriptedHttpsServer& operator=(const ScriptedHttpsServer&) = delete;

    int Port() const;
    void Enqueue(ScriptedReply reply);
    std::vector<RecordedRequest> Requests() const;
    // TCP connections accepted so far, whether or not their handshake succeeded.
    int ConnectionsAccepted() const;
    void Stop();

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

// A loopback TCP port that accepts connections (through the kernel's backlog) but never speaks,
// so a TLS handshake with it never completes.
class MuteListener {
public:
    MuteListener();
    ~MuteListener();
    MuteListener(const MuteListener&) = delete;
    MuteListener& operator=(const MuteListener&) = delete;
    int Port() const { return port_; }

private:
    int socket_ = -1;
    int port_ = 0;
};

// A loopback port on which nothing listens (bound for a moment, then released).
int ClosedLoopbackPort();

}  // namespace test_support
