#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "service/client.hpp"
#include "service/endpoint.hpp"

namespace service {

struct HttpPost {
    const Endpoint& endpoint;
    std::string_view body;
    std::string_view userAgent;
    std::optional<std::string> pinnedFingerprint;
    CallOptions options{};
    bool verifiedBefore = false;  // the server's certificate verified through an authority once
};

struct HttpReply {
    long status = 0;
    std::string statusLine;  // the final one, interim 1xx replies skipped
    std::string location;    // where a redirect pointed
    std::string body;
    bool verifiedByAuthority = false;  // this time, through an authority (not a pin)
};

// Sends one POST over a fresh TLS connection and waits for the whole reply, running the
// environment's pump between waits. Throws CallError for every failure before a complete reply;
// the status is the caller's to judge.
HttpReply PostOnce(const HttpPost& post, const CallEnvironment& environment,
                   CallProgress& progress);

}  // namespace service
