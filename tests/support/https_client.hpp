#pragma once

#include <memory>
#include <string>
#include <string>
#include <string_view>

#include <pugixml.hpp>

namespace test_support {

// Loopback clients may connect from any 127.x.y.z address, so a test can be several clients
// as the server counts them.
inline const std::string kDefaultSource = "127.0.0.1";

struct HttpReply {
    unsigned status = 0;
    std::string body;
};

// One POST on a new TLS connection to 127.0.0.1:port, as the client sends it: HTTP/1.0,
// form content type, no keep-alive, and an Idempotency-Key header when `idempotencyKey` is not
// empty. The test server's certificate is self-signed and not checked.
HttpReply Post(unsigned short port, std::string_view path, std::string_view body,
               const std::string& from = kDefaultSource, std::string_view idempotencyKey = {});

// One POST through libcurl, as the client sends it (HTTP/1.0, a new TLS connection), with the
// moments it went through, each measured from its start: for tests of how promptly replies travel.
// The test server's certificate is not checked.
struct TimedReply {
    HttpReply reply;
    double handshakeDoneMs = 0;  // the TLS handshake completed
    double requestSentMs = 0;    // the request was about to be sent
    double firstByteMs = 0;      // the first bytes of the reply arrived
    double lastByteMs = 0;       // the reply was complete
};
TimedReply TimedPost(unsigned short port, std::string_view path, std::string_view body);

// Sends `bytes` as they are after the TLS handshake and returns everything the server sends
// back until it closes the connection (or `timeoutSeconds` pass).
std::string SendRaw(unsigned short port, std::string_view bytes, int timeoutSeconds = 10,
                    const std::string& from = kDefaultSource);

// Sends `bytes` as SendRaw does, reads until at least `readBytes` of the answer have arrived, and
// drops the connection there (no TLS goodbye): a client that leaves in the middle of a reply.
// Returns what it read.
std::string SendAndLeave(unsigned short port, std::string_view bytes, std::size_t readBytes);

// A TLS connection held open (it says nothing); for tests of the connection limit and of stops.
class IdleConnection {
public:
    // Connects and completes the handshake; throws when the server refuses either.
    explicit IdleConnection(unsigned short port, const std::string& from = kDefaultSource);
    ~IdleConnection();
    IdleConnection(const IdleConnection&) = delete;
    IdleConnection& operator=(const IdleConnection&) = delete;

private:
    struct State;
    std::unique_ptr<State> state_;
};

// The full client round trip: FormEncodeBody on the request text, Post, a 200 status, and the
// reply parsed by the wire library. Throws std::runtime_error on a transport failure.
pugi::xml_document Call(unsigned short port, std::string_view path, std::string_view requestText,
                        const std::string& from = kDefaultSource, std::string_view idempotencyKey = {});

}  // namespace test_support
