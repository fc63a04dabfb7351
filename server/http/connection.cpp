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

#include "server/log_text.hpp"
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

// A share of the body budget, given back when the request it was taken for is gone.
class BodyReservation {
public:
    BodyReservation() = default;
    BodyReservation(std::shared_ptr<Registry> registry, std::size_t bytes)
        : registry_(std::move(registry)), bytes_(bytes) {}
    BodyReservation(BodyReservation&& other) noexcept
        : registry_(std::move(other.registry_)), bytes_(std::exchange(other.bytes_, 0)) {}
    BodyReservation& operator=(BodyReservation&& other) noexcept {
        Release();
        registry_ = std::move(other.registry_);
        bytes_ = std::exchange(other.bytes_, 0);
        return *this;
    }
    ~BodyReservation() { Release(); }

    void Release() {
        if (registry_ && bytes_) registry_->ReleaseBody(bytes_);
        bytes_ = 0;
    }

private:
    std::shared_ptr<Registry> registry_;
    std::size_t bytes_ = 0;
};

}  // namespace

// Every reply is written as one buffer, head and body together, so that it leaves in as few TLS
// records and TCP segments as it can. A long report is sent in pieces while the operation reads
// it: without a length, ended by the connection's end (HTTP/1.0) or chunked (HTTP/1.1).
class Connection : public std::enable_shared_from_this<Connection>, public ops::ReplyStream {
public:
    Connection(net::ip::tcp::socket socket, std::string addressKey, const ConnectionEnv& env)
        : env_(env), stream_(std::move(socket), env.tls), addressKey_(std::move(addressKey)) {
        beast::error_code ec;
        const auto remote = beast::get_lowest_layer(stream_).socket().remote_endpoint(ec);
        address_ = ec ? std::string("unknown") : remote.address().to_string();
    }

    ~Connection() {
        env_.registry->Remove(this);
        env_.registry->Leave(addressKey_);
    }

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
                                    if (ec) {
                                        Fail(ec, "handshake");
                                        return self->CloseNow();
                                    }
                                    self->ReadHeader();
                                });
    }

    void ReadHeader() {
        if (env_.stopping) return Close();
        parser_.emplace();
        parser_->header_limit(static_cast<std::uint32_t>(env_.limits.headerBytes));
        parser_->body_limit(env_.limits.bodyBytes);
        beast::get_lowest_layer(stream_).expires_after(env_.limits.header);
        bh::async_read_header(stream_, buffer_, *parser_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
            self->OnHeader(ec);
        });
    }

    // True when the read ended the connection or answered it.
    bool ReadFailed(beast::error_code ec) {
        if (!ec) return false;
        if (ec == bh::error::end_of_stream) {
            Close();
        } else if (ec == bh::error::body_limit) {
            Reject(200, "The request is larger than the service accepts (" +
                            std::to_string(env_.limits.bodyBytes / (1024 * 1024)) + " MiB).");
        } else if (ec == bh::error::header_limit) {
            Reject(431, "The request headers are too large.");
        } else if (ec == beast::error::timeout || ec == net::error::operation_aborted) {
            // A client that went quiet, or a stop: no TLS goodbye, since the peer may never answer it.
            CloseNow();
        } else if (ec == net::error::eof || ec == net::ssl::error::stream_truncated ||
                   ec == net::error::connection_reset) {
            Fail(ec, "read");
            CloseNow();
        } else {
            Reject(400, "The request is not valid HTTP.");
        }
        return true;
    }

    void OnHeader(beast::error_code ec) {
        if (ReadFailed(ec)) return;
        // A declared length over the limit is refused before a byte of the body is read; a body
        // of unknown length (chunked) may take up to the limit.
        const auto declared = parser_->content_length();
        if (declared && *declared > env_.limits.bodyBytes) {
            ReadFailed(bh::error::body_limit);
            return;
        }
        const std::size_t bytes = declared ? static_cast<std::size_t>(*declared) : env_.limits.bodyBytes;
        if (!env_.registry->ReserveBody(bytes, env_.limits.bodyBytesInFlight)) {
            return Reject(503, "The service is busy. Please try again in a moment.", parser_->get().version());
        }
        reservation_ = BodyReservation(env_.registry, bytes);
        beast::get_lowest_layer(stream_).expires_after(env_.limits.read);
        bh::async_read(stream_, buffer_, *parser_,
                       [self = shared_from_this()](beast::error_code error, std::size_t) { self->OnRead(error); });
    }

    void OnRead(beast::error_code ec) {
        // The operation may take a while; the write arms its own time-out.
        beast::get_lowest_layer(stream_).expires_never();
        if (ReadFailed(ec)) {
            reservation_.Release();
            return;
        }
        Handle(parser_->release());
    }

    void Handle(Request request) {
        if (request.method() != bh::verb::post) {
            reservation_.Release();
            return Reject(405, "The service answers POST requests only.", request.version());
        }
        handling_ = true;
        streaming_ = false;
        version_ = request.version();
        started_ = Clock::now();
        const unsigned version = request.version();
        const bool keepAlive = request.keep_alive();
        // The operation runs on the worker pool; the work guard keeps the network threads
        // alive until its answer is written, even during a stop. Nothing may escape a worker:
        // a failure there (memory running out, say) closes this connection and nothing else.
        net::post(env_.workers, [self = shared_from_this(), request = std::move(request),
                                 reservation = std::move(reservation_), version, keepAlive,
                                 work = net::prefer(stream_.get_executor(),
                                                    net::execution::outstanding_work.tracked)]() mutable {
            try {
                const std::string path(request.target());
                const auto key = request.find("Idempotency-Key");
                const std::string idempotencyKey =
                    key == request.end() ? std::string() : std::string(key->value());
                auto reply =
                    self->env_.service.Handle(path, request.body(), self->address_, idempotencyKey, self.get());
                if (self->env_.beforeReply) self->env_.beforeReply(path);
                request = Request{};
                reservation.Release();
                net::post(self->stream_.get_executor(),
                          [self, reply = std::move(reply), path, version, keepAlive]() mutable {
                              self->Log(path, reply);
                              if (reply.streamed) return self->FinishStream(std::move(reply.body), reply.broken);
                              self->Respond(reply.status, std::move(reply.body), version, keepAlive);
                          });
            } catch (const std::exception& e) {
                request = Request{};
                reservation.Release();
                self->Abandon(e.what());
            } catch (...) {
                self->Abandon("an unknown failure");
            }
        });
    }

    // The request could not even be answered: the connection ends without a reply.
    void Abandon(const char* why) noexcept {
        try {
            spdlog::error("{} request abandoned: {}", address_, log_text::Escape(why));
            net::post(stream_.get_executor(), [self = shared_from_this()] {
                self->handling_ = false;
                self->CloseNow();
            });
        } catch (...) {
            // Nothing more can be done; the connection closes when its last reference goes.
        }
    }

    void Log(const std::string& path, const ops::Reply& reply) const {
        const auto ms = std::chrono::duration<double, std::milli>(Clock::now() - started_).count();
        spdlog::info("{} {} user={} result={} status={} {:.1f} ms", address_, log_text::Escape(path),
                     reply.user.empty() ? "-" : log_text::Escape(reply.user), log_text::Escape(reply.result),
                     reply.status, ms);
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
        WriteOutgoing();
    }

    // Writes the reply in outgoing_, then reads the next request or ends the connection, as
    // keepAlive_ says.
    void WriteOutgoing() {
        beast::get_lowest_layer(stream_).expires_after(env_.limits.write);
        net::async_write(stream_, net::buffer(outgoing_), [self = shared_from_this()](beast::error_code ec, std::size_t) {
            self->handling_ = false;
            self->outgoing_ = {};
            if (ec) {
                Fail(ec, "write");
                return self->CloseNow();
            }
            if (!self->keepAlive_) return self->Close();
            self->ReadHeader();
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
        keepAlive_ = false;  // the end of a reply without a length is the connection's end
        WriteOutgoing();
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
    std::string addressKey_;
    beast::flat_buffer buffer_;
    std::optional<bh::request_parser<bh::string_body>> parser_;
    BodyReservation reservation_;
    std::string outgoing_;  // the reply, or the piece of it, being written
    bool keepAlive_ = false;
    unsigned version_ = 11;  // of the request being handled
    bool streaming_ = false;  // a piece of its reply has gone out
    std::string address_;
    bool handling_ = false;
    Clock::time_point started_;
};

std::string AddressKey(const net::ip::address& address) {
    if (address.is_v6()) {
        const auto v6 = address.to_v6();
        if (v6.is_v4_mapped()) return net::ip::make_address_v4(net::ip::v4_mapped, v6).to_string();
        auto bytes = v6.to_bytes();
        std::fill(bytes.begin() + 8, bytes.end(), 0);
        return net::ip::address_v6(bytes).to_string() + "/64";
    }
    return address.to_string();
}

bool Registry::Admit(const std::string& addressKey, const Limits& limits) {
    std::lock_guard lock(mutex_);
    auto& fromAddress = perAddress_[addressKey];
    if (count_.load() >= limits.connections || fromAddress >= limits.connectionsPerAddress) {
        if (fromAddress == 0) perAddress_.erase(addressKey);
        return false;
    }
    ++fromAddress;
    ++count_;
    return true;
}

void Registry::Leave(const std::string& addressKey) {
    std::lock_guard lock(mutex_);
    const auto it = perAddress_.find(addressKey);
    if (it == perAddress_.end()) return;
    if (--it->second == 0) perAddress_.erase(it);
    --count_;
}

std::size_t Registry::CountFrom(const std::string& addressKey) {
    std::lock_guard lock(mutex_);
    const auto it = perAddress_.find(addressKey);
    return it == perAddress_.end() ? 0 : it->second;
}

void Registry::Add(Connection* connection, std::weak_ptr<Connection> handle) {
    std::lock_guard lock(mutex_);
    open_.emplace(connection, std::move(handle));
}

void Registry::Remove(Connection* connection) {
    std::lock_guard lock(mutex_);
    open_.erase(connection);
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

bool Registry::ReserveBody(std::size_t bytes, std::size_t budget) {
    std::lock_guard lock(mutex_);
    if (bodyBytes_ + bytes > budget) return false;
    bodyBytes_ += bytes;
    return true;
}

void Registry::ReleaseBody(std::size_t bytes) {
    std::lock_guard lock(mutex_);
    bodyBytes_ -= bytes;
}

void ServeConnection(net::ip::tcp::socket socket, std::string addressKey, const ConnectionEnv& env) {
    std::make_shared<Connection>(std::move(socket), std::move(addressKey), env)->Run();
}

}  // namespace http
