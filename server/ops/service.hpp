#pragma once

#include <semaphore>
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
    virtual ~Service() = default;

    // `idempotencyKey` is the request's Idempotency-Key header, empty when it has none. With a
    // stream, a long report is sent in pieces as it is written (see Reply::streamed). Virtual so
    // that tests can stand in failures the operations themselves never let escape.
    virtual Reply Handle(std::string_view path, std::string_view body, const std::string& clientAddress,
                         std::string_view idempotencyKey = {}, ReplyStream* stream = nullptr);

    const Settings& GetSettings() const { return settings_; }

private:
    void RefreshSession(const std::string& tokenHash, std::int64_t now);
    // Decodes `body` into `text` and parses it, a few requests at a time.
    pugi::xml_document ReadRequest(std::string_view body, std::string& text);

    store::Database& db_;
    Settings settings_;
    clock_source::Clock clock_;
    // Decoding and parsing a request takes memory and time before anyone is known; this many run
    // at once however many workers there are, so requests from nobody cannot take more.
    std::counting_semaphore<4> parsing_{4};
};

}  // namespace ops
