#include "server/http/connection.hpp"

#include <chrono>
#include <future>
#include <optional>
#include <sstream>

#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <spdlog/spdlog.h>

#include "wire/envelope.hpp"

namespace http {
namespace {

namespace beast = boost::beast;
namespace bh = boost::beast::http;
namespace net = boost::asio;
using Stream = beast::ssl_stream<beast::tcp_stream>;
using Request = bh::request<bh::string_body>;
using Clock = std::chrono::steady_clock;

std::string ErrorBody(const std::string& message) {
    return wire::ReplyEnvelope::Failure("Error", message).Serialize();
}

// Faults of the connection itself: logged at debug level only, because clients that drop a
// connection are routine. stream_truncated means the peer closed without a TLS close_notify,
// which is harmless here: every message carries its own length.
void Fail(beast::error_code ec, const char* what) {
    if (ec == net::ssl::error::stream_truncated || ec == net::error::operation_aborted) return;
    spdlog::debug("connection {}: {}", what, ec.message());
}

}  // namespace

// Every reply is written as one buffer, head and body together, so that it leaves in as few TLS
// records and TCP segments as it can. A long report is sent in pieces while the operation reads
// it: without a length, ended by the connection's end (HTTP/1.0) or chunked (HTTP/1.1).
class Connection : public std::enable_shared_from_this<Connection>, public ops::ReplyStream {
public:
    Connection(net::ip::tcp::socket socket, const ConnectionEnv& env)
        : env_(env), stream_(std::move(socket), env.tls) {
        beast::error_code ec;
        const auto remote = beast::get_lowest_layer(stream_).socket().remote_endpoint(ec);
        address_ = ec ? std::string("unknown") : remote.address().to_string();
    }

    ~Connection() { env_.registry->Remove(this); }

    void Run() {
        env_.registry->Add(this, weak_from_this());
        net::dispatch(stream_.get_executor(), [self = shared_from_this()] { self->Handshake(); });
    }

    // Called on stop: a connection waiting for (or in the middle of reading) a request closes;
    // one whose request is being handled finishes it first and then closes.
    void Stop() {
        net::dispatch(stream_.get_executor(), [self = shared_from_this()] {
            if (!self->handling_) self->CloseNow();
        });
    }

private:
    void Handshake() {
        beast::get_lowest_layer(stream_).expires_after(env_.limits.handshake);
        stream_.async_handshake(net::ssl::stream_base::server,
                                [self = shared_from_this()](beast::error_code ec) {
                                    if (ec) return Fail(ec, "handshake");
                                    self->ReadRequest();
                                });
    }

    void ReadRequest() {
        if (env_.stopping) return Close();
        parser_.emplace();
        parser_->header_limit(static_cast<std::uint32_t>(env_.limits.headerBytes));
        parser_->body_limit(env_.limits.bodyBytes);
        beast::get_lowest_layer(stream_).expires_after(env_.limits.read);
        bh::async_read(stream_, buffer_, *parser_,
                       [self = shared_from_this()](beast::error_code ec, std::size_t) { self->OnRead(ec); });
    }

    void OnRead(beast::error_code ec) {
        // The operation may take a while; the write arms its own time-out.
        beast::get_lowest_layer(stream_).expires_never();
        if (ec == bh::error::end_of_stream) return Close();
        if (ec == bh::error::body_limit) {
            return Reject(200, "The request is larger than the service accepts (" +
                                   std::to_string(env_.limits.bodyBytes / (1024 * 1024)) + " MiB).");
        }
        if (ec == bh::error::header_limit) return Reject(431, "The request headers are too large.");
        // A client that went quiet, or a stop: no TLS goodbye, since the peer may never answer it.
        if (ec == beast::error::timeout || ec == net::error::operation_aborted) return CloseNow();
        if (ec == net::error::eof || ec == net::ssl::error::stream_truncated ||
            ec == net::error::connection_reset) {
            return Fail(ec, "read");
        }
        if (ec) return Reject(400, "The request is not valid HTTP.");
        Handle(parser_->release());
    }

    void Handle(Request request) {
        if (request.method() != bh::verb::post) {
            return Reject(405, "The service answers POST requests only.", request.version());
        }
        handling_ = true;
        streaming_ = false;
        version_ = request.version();
        started_ = Clock::now();
        // The operation runs on the worker pool; the work guard keeps the network threads
        // alive until its answer is written, even during a stop.
        net::post(env_.workers, [self = shared_from_this(), request = std::move(request),
                                 work = net::prefer(stream_.get_executor(),
                                                    net::execution::outstanding_work.tracked)]() mutable {
            const std::string path(request.target());
            auto reply = self->env_.service.Handle(path, request.body(), self->address_, self.get());
            net::post(self->stream_.get_executor(),
                      [self, request = std::move(request), reply = std::move(reply), path]() mutable {
                          self->Log(path, reply);
                          if (reply.streamed) return self->FinishStream(std::move(reply.body), reply.broken);
                          self->Respond(reply.status, std::move(reply.body), request.version(),
                                        request.keep_alive());
                      });
        });
    }

    void Log(const std::string& path, const ops::Reply& reply) const {
        const auto ms = std::chrono::duration<double, std::milli>(Clock::now() - started_).count();
        spdlog::info("{} {} user={} result={} status={} {:.1f} ms", address_, path,
                     reply.user.empty() ? "-" : reply.user, reply.result, reply.status, ms);
    }

    // Answers a request that could not be read, then closes: the parser's state is unknown.
    void Reject(unsigned status, const std::string& message, unsigned version = 11) {
        spdlog::info("{} - result=rejected status={} ({})", address_, status, message);
        Respond(status, ErrorBody(message), version, false);
    }

    // The head of a reply: status, our fields, and the length or how the end is told.
    std::string Head(unsigned status, unsigned version, std::optional<std::size_t> length, bool keepAlive) const {
        bh::response<bh::empty_body> head(static_cast<bh::status>(status), version);
        head.set(bh::field::server, "quillmark-server");
        head.set(bh::field::content_type, "text/xml; charset=utf-8");
        if (length) {
            head.content_length(*length);
        } else if (version >= 11) {
            head.chunked(true);
        }
        head.keep_alive(keepAlive);
        std::ostringstream text;
        text << head.base();
        return text.str();
    }

    void Respond(unsigned status, std::string body, unsigned version, bool keepAlive) {
        keepAlive_ = keepAlive && !env_.stopping;
        outgoing_ = Head(status, version, body.size(), keepAlive_);
        if (outgoing_.capacity() - outgoing_.size() < body.size()) outgoing_.reserve(outgoing_.size() + body.size());
        outgoing_ += body;
        body = {};
        beast::get_lowest_layer(stream_).expires_after(env_.limits.write);
        net::async_write(stream_, net::buffer(outgoing_), [self = shared_from_this()](beast::error_code ec, std::size_t) {
            self->handling_ = false;
            self->outgoing_ = {};
            if (ec) return Fail(ec, "write");
            if (!self->keepAlive_) return self->Close();
            self->ReadRequest();
        });
    }

    // A piece of a streamed reply as it goes on the wire: a chunk on HTTP/1.1, itself on 1.0.
    void AppendPiece(std::string& out, std::string_view piece) const {
        if (version_ >= 11) {
            if (piece.empty()) return;  // an empty chunk would end the reply
            char size[32];
            std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
            out += size;
            out += piece;
            out += "\r\n";
        } else {
            out += piece;
        }
    }

    // Called on the worker thread while the operation runs; returns once the piece is written,
    // so that the operation reads on only as fast as the client takes the reply.
    void Send(std::string_view piece) override {
        std::promise<beast::error_code> written;
        auto done = written.get_future();
        net::post(stream_.get_executor(), [this, piece, &written] {
            outgoing_.clear();
            if (!streaming_) {
                streaming_ = true;
                outgoing_ = Head(200, version_, std::nullopt, false);
            }
            AppendPiece(outgoing_, piece);
            beast::get_lowest_layer(stream_).expires_after(env_.limits.write);
            net::async_write(stream_, net::buffer(outgoing_),
                             [&written](beast::error_code ec, std::size_t) { written.set_value(ec); });
        });
        if (const auto ec = done.get()) {
            throw std::runtime_error("The client stopped taking the reply: " + ec.message());
        }
    }

    // The last piece of a streamed reply, then the end of the connection: a reply that broke off
    // ends without the TLS goodbye (and without the last chunk), so the client cannot take it
    // for complete.
    void FinishStream(std::string last, bool broken) {
        if (broken) {
            handling_ = false;
            return CloseNow();
        }
        outgoing_.clear();
        AppendPiece(outgoing_, last);
        if (version_ >= 11) outgoing_ += "0\r\n\r\n";
        beast::get_lowest_layer(stream_).expires_after(env_.limits.write);
        net::async_write(stream_, net::buffer(outgoing_), [self = shared_from_this()](beast::error_code ec, std::size_t) {
            self->handling_ = false;
            self->outgoing_ = {};
            if (ec) return Fail(ec, "write");
            self->Close();
        });
    }

    void Close() {
        if (env_.stopping) return CloseNow();
        beast::get_lowest_layer(stream_).expires_after(env_.limits.handshake);
        stream_.async_shutdown([self = shared_from_this()](beast::error_code ec) {
            Fail(ec, "shutdown");
            self->CloseNow();
        });
    }

    void CloseNow() {
        beast::error_code ignored;
        beast::get_lowest_layer(stream_).socket().shutdown(net::ip::tcp::socket::shutdown_both, ignored);
        beast::get_lowest_layer(stream_).close();
    }

    ConnectionEnv env_;
    Stream stream_;
    beast::flat_buffer buffer_;
    std::optional<bh::request_parser<bh::string_body>> parser_;
    std::string outgoing_;  // the reply, or the piece of it, being written
    bool keepAlive_ = false;
    unsigned version_ = 11;  // of the request being handled
    bool streaming_ = false;  // a piece of its reply has gone out
    std::string address_;
    bool handling_ = false;
    Clock::time_point started_;
};

void Registry::Add(Connection* connection, std::weak_ptr<Connection> handle) {
    std::lock_guard lock(mutex_);
    open_.emplace(connection, std::move(handle));
    ++count_;
}

void Registry::Remove(Connection* connection) {
    std::lock_guard lock(mutex_);
    if (open_.erase(connection)) --count_;
}

void Registry::StopAll() {
    std::vector<std::shared_ptr<Connection>> live;
    {
        std::lock_guard lock(mutex_);
        for (auto& [raw, weak] : open_) {
            if (auto strong = weak.lock()) live.push_back(std::move(strong));
        }
    }
    for (auto& connection : live) connection->Stop();
}

void ServeConnection(net::ip::tcp::socket socket, const ConnectionEnv& env) {
    std::make_shared<Connection>(std::move(socket), env)->Run();
}

}  // namespace http
