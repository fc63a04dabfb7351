#include "tests/support/scripted_https_server.hpp"

#include <algorithm>
#include <cctype>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>

namespace test_support {
namespace {

namespace asio = boost::asio;
namespace ssl = boost::asio::ssl;
using tcp = asio::ip::tcp;

// Length check first, then a character-wise comparison through tolower; the cast to unsigned char
// keeps tolower defined for bytes above 127.
bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// Strips only spaces and tabs.
std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// Splits at the first blank line: e.g. "POST /Login HTTP/1.0\r\nHost: a\r\n\r\nx=1" gives request
// line "POST /Login HTTP/1.0", one header ("Host", "a") and body "x=1". Without a blank line the
// whole text is the head and the body is empty. Header names keep their case, values lose
// surrounding blanks, and a line with no colon is skipped.
RecordedRequest Parse(std::string raw) {
    RecordedRequest request;
    const auto headEnd = raw.find("\r\n\r\n");
    std::string_view head = std::string_view(raw).substr(0, headEnd);
    request.body = headEnd == std::string::npos ? std::string() : raw.substr(headEnd + 4);
    auto lineEnd = head.find("\r\n");
    request.requestLine = std::string(head.substr(0, lineEnd));
    while (lineEnd != std::string_view::npos) {
        head.remove_prefix(lineEnd + 2);
        lineEnd = head.find("\r\n");
        const auto line = head.substr(0, lineEnd);
        const auto colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        request.headers.emplace_back(std::string(line.substr(0, colon)),
                                     std::string(Trim(line.substr(colon + 1))));
    }
    request.raw = std::move(raw);
    return request;
}

// A missing or unparseable value counts as 0, so the request ends at its head; stoul takes a
// leading number and ignores what follows, so "12abc" counts as 12.
std::size_t ContentLength(std::string_view head) {
    const auto value = Parse(std::string(head)).Header("Content-Length");
    try {
        return value.empty() ? 0 : std::stoul(value);
    } catch (const std::exception&) {
        return 0;  // recorded as it came; the test will see the bad header
    }
}

}  // namespace

// The first header with the name, in any case, wins; an absent header and an empty value both give
// an empty string, which HasHeader tells apart.
std::string RecordedRequest::Header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        if (SameName(key, name)) return value;
    }
    return {};
}

bool RecordedRequest::HasHeader(std::string_view name) const {
    return std::any_of(headers.begin(), headers.end(),
                       [&](const auto& header) { return SameName(header.first, name); });
}

// e.g. Http(200, "OK", "abc", {}) gives "HTTP/1.0 200 OK\r\nContent-Length: 3\r\n\r\nabc"; the
// given header lines go before Content-Length, each ended by CR LF, and the reply's other fields
// are left false or empty.
ScriptedReply ScriptedReply::Http(int status, std::string_view reason, std::string_view body,
                                  const std::vector<std::string>& headerLines) {
    std::string bytes = "HTTP/1.0 " + std::to_string(status) + " " + std::string(reason) + "\r\n";
    for (const auto& line : headerLines) bytes += line + "\r\n";
    bytes += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    bytes += body;
    return {bytes, false, false, {}};
}

class ScriptedHttpsServer::Impl {
public:
    // Members are built in declaration order, so io_ exists before the acceptor bound to it; port
    // 0 lets the kernel choose, and Port() reports what it chose.
    explicit Impl(const TestCertificate& certificate)
        : tls_(ssl::context::tls_server),
          acceptor_(io_, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)) {
        // Set through the OpenSSL handle: a client offering less than TLS 1.2 fails the handshake.
        SSL_CTX_set_min_proto_version(tls_.native_handle(), TLS1_2_VERSION);
        tls_.use_certificate_chain(asio::buffer(certificate.certificatePem));
        tls_.use_private_key(asio::buffer(certificate.keyPem), ssl::context::pem);
        port_ = acceptor_.local_endpoint().port();
        // The first accept is queued before the thread starts, since io_context::run returns at
        // once when it has no work.
        Accept();
        thread_ = std::thread([this] { io_.run(); });
    }

    ~Impl() { Stop(); }

    // A second call returns at once because the thread is no longer joinable; once run has
    // returned, no handler runs, so open sessions go no further.
    void Stop() {
        if (!thread_.joinable()) return;
        io_.stop();
        thread_.join();
    }

    int Port() const { return port_; }

    void Enqueue(ScriptedReply reply) {
        std::lock_guard lock(mutex_);
        script_.push_back(std::move(reply));
    }

    std::vector<RecordedRequest> Requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }

    int ConnectionsAccepted() const {
        std::lock_guard lock(mutex_);
        return accepted_;
    }

private:
    class Session;

    void Accept();

    // Runs on the server thread; the request is recorded even when no reply is queued, and the
    // answer is then a 500 with reason "No Scripted Reply".
    ScriptedReply Answer(std::string request) {
        std::lock_guard lock(mutex_);
        requests_.push_back(Parse(std::move(request)));
        if (script_.empty()) return ScriptedReply::Http(500, "No Scripted Reply", "");
        auto reply = std::move(script_.front());
        script_.pop_front();
        return reply;
    }

    // A silent session has no pending handler holding a shared_ptr to it, so without this list it
    // would be destroyed and its connection closed at once; held sessions live until Impl is
    // destroyed.
    void Hold(std::shared_ptr<Session> session) {
        std::lock_guard lock(mutex_);
        held_.push_back(std::move(session));
    }

    asio::io_context io_;
    ssl::context tls_;
    tcp::acceptor acceptor_;
    int port_ = 0;
    std::thread thread_;

    // Mutable so the const accessors can lock it.
    mutable std::mutex mutex_;
    std::deque<ScriptedReply> script_;
    std::vector<RecordedRequest> requests_;
    std::vector<std::shared_ptr<Session>> held_;
    int accepted_ = 0;
};

// One connection: handshake, read one request (head, then Content-Length bytes), answer.
class ScriptedHttpsServer::Impl::Session : public std::enable_shared_from_this<Session> {
public:
    Session(Impl& server, tcp::socket socket)
        : server_(server), stream_(std::move(socket), server.tls_), timer_(stream_.get_executor()) {}

    // Each handler captures a shared_ptr to the session, which keeps it alive only while work is
    // pending; a failed handshake releases the last one and the connection closes.
    void Start() {
        stream_.async_handshake(ssl::stream_base::server, [self = shared_from_this()](auto error) {
            if (!error) self->ReadHead();
        });
    }

private:
    void ReadHead() {
        // async_read_until may read past the blank line; headSize counts the head up to and
        // including it, and any extra bytes stay in received_.
        asio::async_read_until(stream_, asio::dynamic_buffer(received_), "\r\n\r\n",
                               [self = shared_from_this()](auto error, std::size_t headSize) {
                                   if (!error) self->ReadBody(headSize);
                               });
    }

    void ReadBody(std::size_t headSize) {
        // e.g. a 120-byte head with Content-Length 30 and 135 bytes received needs exactly 15
        // more; when the body arrived with the head, the answer goes out without another read.
        const std::size_t total =
            headSize + ContentLength(std::string_view(received_).substr(0, headSize));
        if (received_.size() >= total) return Answer();
        asio::async_read(stream_, asio::dynamic_buffer(received_),
                         asio::transfer_exactly(total - received_.size()),
                         [self = shared_from_this()](auto error, std::size_t) {
                             if (!error) self->Answer();
                         });
    }

    void Answer() {
        reply_ = server_.Answer(received_);
        // A silent reply keeps the connection open with nothing written, a zero delay sends at
        // once, and any other delay waits on the timer first.
        if (reply_.silent) return server_.Hold(shared_from_this());
        if (reply_.delay.count() == 0) return Send();
        timer_.expires_after(reply_.delay);
        timer_.async_wait([self = shared_from_this()](auto error) {
            if (!error) self->Send();
        });
    }

    void Send() {
        asio::async_write(stream_, asio::buffer(reply_.bytes),
                          [self = shared_from_this()](auto error, std::size_t) {
                              if (error) return;
                              // With keepOpen the buffer is cleared and the same connection reads
                              // its next request, which gets the next queued reply.
                              if (self->reply_.keepOpen) {
                                  self->received_.clear();
                                  return self->ReadHead();
                              }
                              // TLS close_notify first, then the socket is closed whether or not
                              // the shutdown succeeded.
                              self->stream_.async_shutdown(
                                  [self](auto) { self->stream_.lowest_layer().close(); });
                          });
    }

    Impl& server_;
    ssl::stream<tcp::socket> stream_;
    std::string received_;
    ScriptedReply reply_;
    asio::steady_timer timer_;
};

void ScriptedHttpsServer::Impl::Accept() {
    // The count goes up before the handshake, so a connection the client drops after seeing the
    // certificate still counts; the next accept is queued after each one, and an accept error ends
    // the loop.
    acceptor_.async_accept([this](boost::system::error_code error, tcp::socket socket) {
        if (error) return;
        {
            std::lock_guard lock(mutex_);
            ++accepted_;
        }
        std::make_shared<Session>(*this, std::move(socket))->Start();
        Accept();
    });
}

ScriptedHttpsServer::ScriptedHttpsServer(const TestCertificate& certificate)
    : impl_(std::make_unique<Impl>(certificate)) {}
// Defaulted here, where Impl is complete, because unique_ptr's deleter needs the full type;
// destroying Impl stops the thread.
ScriptedHttpsServer::~ScriptedHttpsServer() = default;
int ScriptedHttpsServer::Port() const {
    return impl_->Port();
}
void ScriptedHttpsServer::Enqueue(ScriptedReply reply) {
    impl_->Enqueue(std::move(reply));
}
std::vector<RecordedRequest> ScriptedHttpsServer::Requests() const {
    return impl_->Requests();
}
int ScriptedHttpsServer::ConnectionsAccepted() const {
    return impl_->ConnectionsAccepted();
}
void ScriptedHttpsServer::Stop() {
    impl_->Stop();
}

namespace {

// Binding to loopback with port 0 in the zeroed address lets the kernel pick a free port, which
// getsockname reads back into port in host byte order; on failure the socket is closed before the
// throw.
int BoundLoopbackSocket(int& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) throw std::runtime_error("socket failed");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        throw std::runtime_error("bind failed");
    }
    port = ntohs(address.sin_port);
    return fd;
}

}  // namespace

// Listens with a backlog of 16 but never accepts, so the kernel completes connections and nothing
// reads from or writes to them.
MuteListener::MuteListener() {
    socket_ = BoundLoopbackSocket(port_);
    if (::listen(socket_, 16) != 0) {
        ::close(socket_);
        throw std::runtime_error("listen failed");
    }
}

MuteListener::~MuteListener() {
    ::close(socket_);
}

// A port bound a moment ago and now released, so nothing listens there unless another socket takes
// it in the meantime.
int ClosedLoopbackPort() {
    int port = 0;
    ::close(BoundLoopbackSocket(port));
    return port;
}

}  // namespace test_support
