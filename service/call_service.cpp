/*
 * Sends one form-encoded POST for a client and returns either the reply body or that body parsed
 * as XML. Exchange resolves the address and reads the trust file for a pin and any earlier
 * verification. It holds a WaitingMark across PostOnce, so the same client cannot start a second
 * call meanwhile. The pump's CallEnded runs on success and on failure while the mark is still
 * held; afterwards the server is noted as verified and the status is checked.
 */
#include "service/call_service.hpp"

#include <optional>
#include <string>

#include "service/http_exchange.hpp"
#include "wire/error.hpp"
#include "wire/form_body.hpp"
#include "wire/reply.hpp"

namespace service {
namespace {

std::string_view UserAgent(Profile profile) {
    return profile == Profile::Shared ? kSharedUserAgent : kPerCallUserAgent;
}

TrustStore::Entry TrustEntry(const CallEnvironment& environment, const Endpoint& endpoint) {
    // With no trust file the entry is default-constructed, so nothing is pinned and nothing counts
    // as verified before.
    if (environment.TrustFile().empty()) return {};
    return TrustStore(environment.TrustFile()).Look(endpoint.host, endpoint.port);
}

// Remembers a server that verified through an authority, once. Only a hint for a later trust
// question, so a trust file that cannot be written does not fail the call.
void NoteVerified(const CallEnvironment& environment, const Endpoint& endpoint, const TrustStore::Entry& entry) {
    // Writes only once: an entry already marked verifiedBefore skips the file.
    if (environment.TrustFile().empty() || entry.verifiedBefore) return;
    try {
        TrustStore(environment.TrustFile()).RecordVerified(endpoint.host, endpoint.port);
    } catch (const CallError&) {
    }
}

void CheckStatus(const HttpReply& reply, const Endpoint& endpoint) {
    const auto where = endpoint.host + ":" + std::to_string(endpoint.port);
    // A 3xx is refused rather than followed, and its Location is quoted when the reply has one.
    if (reply.status >= 300 && reply.status < 400) {
        const auto to = reply.location.empty() ? std::string() : " to " + reply.location;
        throw CallError(FailureKind::RedirectRefused,
                        "The server " + where + " redirected the request" + to +
                            "; redirects are not followed (" + reply.statusLine + ").");
    }
    if (reply.status >= 400) {
        throw CallError(FailureKind::HttpStatus,
                        "The server " + where + " answered \"" + reply.statusLine + "\".");
    }
}

void TellCallEnded(const CallEnvironment& environment, const CallProgress& progress) {
    if (auto* pump = environment.Pump()) pump->CallEnded(progress);
}

struct Exchanged {
    Endpoint endpoint;
    std::string body;
};

Exchanged Exchange(Client& client, std::string_view host, std::string_view port,
                   std::string_view path, std::string_view requestText, const CallOptions& options) {
    // Resolving first means a bad address throws before the client is marked waiting.
    auto endpoint = ResolveEndpoint(host, port, path);
    const auto body = wire::FormEncodeBody(requestText);
    auto& environment = client.Environment();
    const auto trust = TrustEntry(environment, endpoint);
    const HttpPost post{endpoint, body, UserAgent(client.GetProfile()), trust.pinned, options, trust.verifiedBefore};

    // The elapsed clock starts here, so the pump's Elapsed covers the whole wait.
    CallProgress progress(endpoint.host, endpoint.port, std::string(path));
    HttpReply reply;
    {
        const WaitingMark mark(client);  // refuses a client that is still waiting
        // Told outside any destructor, so a pump that throws here is not a terminate.
        try {
            reply = PostOnce(post, environment, progress);
        } catch (...) {
            TellCallEnded(environment, progress);
            throw;
        }
        TellCallEnded(environment, progress);
    }
    // Runs after the mark is released and before the status check, so a server that verified but
    // answered 404 is still remembered.
    if (reply.verifiedByAuthority) NoteVerified(environment, endpoint, trust);
    CheckStatus(reply, endpoint);
    return {std::move(endpoint), std::move(reply.body)};
}

}  // namespace

std::string CallServiceForBytes(Client& client, std::string_view host, std::string_view port,
                                std::string_view path, std::string_view requestText,
                                const CallOptions& options) {
    return Exchange(client, host, port, path, requestText, options).body;
}

pugi::xml_document CallService(Client& client, std::string_view host, std::string_view port,
                               std::string_view path, std::string_view requestText,
                               const CallOptions& options) {
    const auto reply = Exchange(client, host, port, path, requestText, options);
    try {
        return wire::ParseXml(reply.body);
    } catch (const wire::WireError& error) {
        throw CallError(FailureKind::BadReply, "The reply from " + reply.endpoint.host + ":" +
                                                   std::to_string(reply.endpoint.port) +
                                                   " could not be read. " + error.what());
    }
}

}  // namespace service
