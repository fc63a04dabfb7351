#include "tests/support/https_client.hpp"

#include <memory>
#include <stdexcept>

#include <curl/curl.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include "wire/form_body.hpp"
#include "wire/reply.hpp"

namespace test_support {
namespace {

namespace beast = boost::beast;
namespace bh = boost::beast::http;
namespace net = boost::asio;
using Stream = beast::ssl_stream<beast::tcp_stream>;

// Members are built top to bottom and destroyed in reverse, so the io_context and TLS context
// exist before the stream that uses them and outlive it.
struct Connected {
    net::io_context ioc;
    net::ssl::context tls{net::ssl::context::tls_client};
    std::unique_ptr<Stream> stream;

    Connected(unsigned short port, int timeoutSeconds, const std::string& from = kDefaultSource) {
        // No certificate verification, so the test servers' self-signed certificates pass the
        // handshake.
        tls.set_verify_mode(net::ssl::verify_none);
        stream = std::make_unique<Stream>(ioc, tls);
        auto& tcp = beast::get_lowest_layer(*stream);
        tcp.expires_after(std::chrono::seconds(timeoutSeconds));
        // Opened explicitly so that the optional bind below can happen before connect.
        tcp.socket().open(net::ip::tcp::v4());
        // A connection to 127.0.0.1 comes from 127.0.0.1 by itself. Binding first costs the
        // kernel a search of every port in use, which under thousands of closed connections
        // waiting out their time takes longer than the call.
        if (from != kDefaultSource) tcp.socket().bind(net::ip::tcp::endpoint(net::ip::make_address(from), 0));
        tcp.connect(net::ip::tcp::endpoint(net::ip::make_address("127.0.0.1"), port));
        tcp.socket().set_option(net::ip::tcp::no_delay(true));  // as libcurl does
        // A refused connection or a failed handshake throws here, out of the constructor.
        stream->handshake(net::ssl::stream_base::client);
    }
};

}  // namespace

HttpReply Post(unsigned short port, std::string_view path, std::string_view body, const std::string& from,
               std::string_view idempotencyKey) {
    Connected c(port, 30, from);
    bh::request<bh::string_body> request(bh::verb::post, std::string(path), 10);
    request.set(bh::field::host, "127.0.0.1:" + std::to_string(port));
    request.set(bh::field::content_type, "application/x-www-form-urlencoded");
    request.set(bh::field::accept, "text/html, */*");
    request.set(bh::field::user_agent, "Mozilla/3.0 (compatible; Indy Library)");
    if (!idempotencyKey.empty()) request.set("Idempotency-Key", std::string(idempotencyKey));
    request.body() = std::string(body);
    // Sets Content-Length from the body.
    request.prepare_payload();
    bh::write(*c.stream, request);
    beast::flat_buffer buffer;
    bh::response_parser<bh::string_body> parser;
    // Replies up to 64 MiB parse; a longer body makes the read throw.
    parser.body_limit(64 * 1024 * 1024);
    bh::read(*c.stream, buffer, parser);
    auto response = parser.release();
    // Only status and body are kept; the reply headers are dropped.
    return {response.result_int(), response.body()};
}

TimedReply TimedPost(unsigned short port, std::string_view path, std::string_view body) {
    // The deleter frees the handle on every path out, including the throws below.
    std::unique_ptr<CURL, void (*)(CURL*)> easy(curl_easy_init(), curl_easy_cleanup);
    if (!easy) throw std::runtime_error("libcurl could not start");
    TimedReply timed;
    const std::string url = "https://127.0.0.1:" + std::to_string(port) + std::string(path);
    curl_easy_setopt(easy.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy.get(), CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_0);
    // libcurl reads the body through this pointer during perform; the explicit size means the
    // string_view needs no terminating NUL.
    curl_easy_setopt(easy.get(), CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(easy.get(), CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(easy.get(), CURLOPT_SSL_VERIFYPEER, 0L);
    curl_easy_setopt(easy.get(), CURLOPT_SSL_VERIFYHOST, 0L);
    curl_easy_setopt(easy.get(), CURLOPT_TIMEOUT, 30L);
    // The unary plus turns the captureless lambda into a plain function pointer, which the
    // variadic curl_easy_setopt needs; returning size times count accepts every byte, where a
    // smaller count would end the transfer with an error.
    curl_easy_setopt(easy.get(), CURLOPT_WRITEFUNCTION, +[](char* data, std::size_t size, std::size_t count, void* out) {
        static_cast<std::string*>(out)->append(data, size * count);
        return size * count;
    });
    curl_easy_setopt(easy.get(), CURLOPT_WRITEDATA, &timed.reply.body);
    if (const auto code = curl_easy_perform(easy.get()); code != CURLE_OK) {
        throw std::runtime_error(std::string("POST ") + std::string(path) + ": " + curl_easy_strerror(code));
    }
    long status = 0;
    curl_easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &status);
    timed.reply.status = static_cast<unsigned>(status);
    // The *_T timings come in microseconds since the transfer began; dividing by 1000 gives
    // milliseconds, e.g. 2500 microseconds becomes 2.5.
    const auto ms = [&](CURLINFO info) {
        curl_off_t microseconds = 0;
        curl_easy_getinfo(easy.get(), info, &microseconds);
        return static_cast<double>(microseconds) / 1000.0;
    };
    timed.handshakeDoneMs = ms(CURLINFO_APPCONNECT_TIME_T);
    timed.requestSentMs = ms(CURLINFO_PRETRANSFER_TIME_T);
    timed.firstByteMs = ms(CURLINFO_STARTTRANSFER_TIME_T);
    timed.lastByteMs = ms(CURLINFO_TOTAL_TIME_T);
    return timed;
}

// A write error is kept in ec rather than thrown, so whatever the server sends back is still read.
std::string SendRaw(unsigned short port, std::string_view bytes, int timeoutSeconds, const std::string& from) {
    Connected c(port, timeoutSeconds, from);
    beast::error_code ec;
    net::write(*c.stream, net::buffer(bytes.data(), bytes.size()), ec);
    std::string received;
    char chunk[4096];
    for (;;) {
        // Bytes from the read that ends with an error are appended before the loop stops, so a
        // last chunk delivered together with end of stream is kept; any error, including a close
        // without TLS goodbye, ends the loop.
        const auto n = c.stream->read_some(net::buffer(chunk), ec);
        received.append(chunk, n);
        if (ec) break;
    }
    return received;
}

std::string SendAndLeave(unsigned short port, std::string_view bytes, std::size_t readBytes) {
    Connected c(port, 10);
    net::write(*c.stream, net::buffer(bytes.data(), bytes.size()));
    std::string received;
    char chunk[512];
    beast::error_code ec;
    // Stops once readBytes or more have arrived or on any error; each read takes up to 512 bytes,
    // so with readBytes 100 a single full read returns all 512.
    while (received.size() < readBytes && !ec) {
        const auto n = c.stream->read_some(net::buffer(chunk), ec);
        received.append(chunk, n);
    }
    auto& socket = beast::get_lowest_layer(*c.stream).socket();
    // Linger on with zero time makes close send a TCP reset instead of a normal close, and no TLS
    // close_notify goes first.
    socket.set_option(net::socket_base::linger(true, 0), ec);  // a reset, as a vanished client leaves
    socket.close(ec);
    return received;
}

// Holds the Connected so the header needs no Beast or Asio types; 10 seconds is the timeout passed
// in.
struct IdleConnection::State {
    State(unsigned short port, const std::string& from) : connected(port, 10, from) {}
    Connected connected;
};

IdleConnection::IdleConnection(unsigned short port, const std::string& from)
    : state_(std::make_unique<State>(port, from)) {}
// Defaulted here, where State is complete, because unique_ptr's deleter needs the full type.
IdleConnection::~IdleConnection() = default;

pugi::xml_document Call(unsigned short port, std::string_view path, std::string_view requestText,
                        const std::string& from, std::string_view idempotencyKey) {
    // Any status other than 200 throws with the status and path; a transport failure propagates
    // from Post itself.
    const auto reply = Post(port, path, wire::FormEncodeBody(requestText), from, idempotencyKey);
    if (reply.status != 200) {
        throw std::runtime_error("HTTP status " + std::to_string(reply.status) + " for " + std::string(path));
    }
    return wire::ParseXml(reply.body);
}

}  // namespace test_support
