#include "tests/support/https_client.hpp"

#include <stdexcept>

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

struct Connected {
    net::io_context ioc;
    net::ssl::context tls{net::ssl::context::tls_client};
    std::unique_ptr<Stream> stream;

    Connected(unsigned short port, int timeoutSeconds, const std::string& from = kDefaultSource) {
        tls.set_verify_mode(net::ssl::verify_none);
        stream = std::make_unique<Stream>(ioc, tls);
        auto& tcp = beast::get_lowest_layer(*stream);
        tcp.expires_after(std::chrono::seconds(timeoutSeconds));
        tcp.socket().open(net::ip::tcp::v4());
        tcp.socket().bind(net::ip::tcp::endpoint(net::ip::make_address(from), 0));
        tcp.connect(net::ip::tcp::endpoint(net::ip::make_address("127.0.0.1"), port));
        stream->handshake(net::ssl::stream_base::client);
    }
};

}  // namespace

HttpReply Post(unsigned short port, std::string_view path, std::string_view body, const std::string& from) {
    Connected c(port, 30, from);
    bh::request<bh::string_body> request(bh::verb::post, std::string(path), 10);
    request.set(bh::field::host, "127.0.0.1:" + std::to_string(port));
    request.set(bh::field::content_type, "application/x-www-form-urlencoded");
    request.set(bh::field::accept, "text/html, */*");
    request.set(bh::field::user_agent, "Mozilla/3.0 (compatible; Indy Library)");
    request.body() = std::string(body);
    request.prepare_payload();
    bh::write(*c.stream, request);
    beast::flat_buffer buffer;
    bh::response_parser<bh::string_body> parser;
    parser.body_limit(64 * 1024 * 1024);
    bh::read(*c.stream, buffer, parser);
    auto response = parser.release();
    return {response.result_int(), response.body()};
}

std::string SendRaw(unsigned short port, std::string_view bytes, int timeoutSeconds, const std::string& from) {
    Connected c(port, timeoutSeconds, from);
    beast::error_code ec;
    net::write(*c.stream, net::buffer(bytes.data(), bytes.size()), ec);
    std::string received;
    char chunk[4096];
    for (;;) {
        const auto n = c.stream->read_some(net::buffer(chunk), ec);
        received.append(chunk, n);
        if (ec) break;
    }
    return received;
}

struct IdleConnection::State {
    State(unsigned short port, const std::string& from) : connected(port, 10, from) {}
    Connected connected;
};

IdleConnection::IdleConnection(unsigned short port, const std::string& from)
    : state_(std::make_unique<State>(port, from)) {}
IdleConnection::~IdleConnection() = default;

pugi::xml_document Call(unsigned short port, std::string_view path, std::string_view requestText,
                        const std::string& from) {
    const auto reply = Post(port, path, wire::FormEncodeBody(requestText), from);
    if (reply.status != 200) {
        throw std::runtime_error("HTTP status " + std::to_string(reply.status) + " for " + std::string(path));
    }
    return wire::ParseXml(reply.body);
}

}  // namespace test_support
