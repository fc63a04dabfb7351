#pragma once

#include <string>
#include <string_view>

#include "server/clock.hpp"
#include "server/ops/context.hpp"

namespace ops {

// What the HTTP layer sends back, and what it logs about the request.
struct Reply {
    unsigned status = 200;
    std::string body;
    std::string user;    // the caller's user name, when known
    std::string result;  // "ok", or why the request was refused
    // The reply went out in pieces through a ReplyStream; `body` is its last piece. `broken`: it
    // failed after its first piece, so the connection must end without completing it.
    bool streamed = false;
    bool broken = false;
};

// Where the HTTP layer lets a long report go while the report is still being read: the first
// piece starts a 200 reply of unknown length. Send throws when the piece cannot be sent.
class ReplyStream {
public:
    virtual ~ReplyStream() = default;
    virtual void Send(std::string_view piece) = 0;
};

// The operations of the service, chosen by request path. Handle never throws: anything that
// goes wrong becomes an isSuccess 0 reply, and the operation's transaction is rolled back.
class Service {
public:
    Service(store::Database& db, Settings settings, clock_source::Clock clock);

    // With a stream, a long report is sent in pieces as it is written (see Reply::streamed).
    Reply Handle(std::string_view path, std::string_view body, const std::string& clientAddress,
                 ReplyStream* stream = nullptr);

    const Settings& GetSettings() const { return settings_; }

private:
    void RefreshSession(const std::string& tokenHash, std::int64_t now);

    store::Database& db_;
    Settings settings_;
    clock_source::Clock clock_;
};

}  // namespace ops
