/*
 * Runs the HTTPS listener. The constructor binds and listens on an acceptor that lives on a
 * strand. Start issues the first accept and runs the io_context on the network threads. Each
 * accepted socket is checked against the caps in the shared Registry and then handed to
 * ServeConnection. Stop sets the stopping flag once, closes the acceptor and the signal set on the
 * acceptor's strand, and asks the registry to stop idle connections. Wait then joins the network
 * threads and the worker pool.
 */
#include "server/http/server.hpp"

#include <csignal>
#include <stdexcept>

#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <spdlog/spdlog.h>

#include "server/http/connection.hpp"
#include "server/log_text.hpp"

namespace http {

namespace net = boost::asio;
using tcp = net::ip::tcp;

// The acceptor sits on its own strand, so the accept handler, NoteRefused and the close that Stop
// posts run one at a time and never touch the acceptor at once.
Server::Server(const ServerOptions& options, net::ssl::context& tls, ops::Service& service)
    : options_(options),
      tls_(tls),
      service_(service),
      acceptor_(net::make_strand(ioc_)),
      signals_(ioc_),
      workers_(options.workerThreads),
      registry_(std::make_shared<Registry>()) {
    boost::system::error_code ec;
    const auto address = net::ip::make_address(options.address, ec);
    if (ec) throw std::runtime_error("\"" + options.address + "\" is not an IP address.");
    const tcp::endpoint endpoint(address, options.port);
    acceptor_.open(endpoint.protocol(), ec);
    // Turns on SO_REUSEADDR, so a restart can bind the port while connections from the previous
    // run still linger in TIME_WAIT.
    if (!ec) acceptor_.set_option(net::socket_base::reuse_address(true), ec);
    if (!ec) acceptor_.bind(endpoint, ec);
    if (!ec) acceptor_.listen(net::socket_base::max_listen_connections, ec);
    if (ec) {
        throw std::runtime_error("Cannot listen on " + options.address + ":" + std::to_string(options.port) +
                                 ": " + ec.message());
    }
    // With port 0 the system picks a free port, so Port() reports the one actually bound rather
    // than the option.
    port_ = acceptor_.local_endpoint().port();
}

// Stop comes before Wait; without it, Wait would block on threads whose run() never runs out of
// work. Since Stop returns at once on a second call, an earlier explicit Stop does no harm here.
Server::~Server() {
    Stop();
    Wait();
}

void Server::Start() {
    Accept();
    // With networkThreads set to 0, no thread runs ioc_, and nothing is accepted or served.
    for (std::size_t i = 0; i != options_.networkThreads; ++i) {
        threads_.emplace_back([this] {
            // A handler that throws (memory running out, say) ends only its own connection: the
            // thread logs it and goes on serving the others.
            for (;;) {
                try {
                    // run() returns only when ioc_ has no work left, that is, once the acceptor is
                    // closed and every connection has ended. After an exception the loop calls
                    // run() again on the same context.
                    ioc_.run();
                    return;
                } catch (const std::exception& e) {
                    spdlog::error("A network thread recovered from a failure: {}", log_text::Escape(e.what()));
                } catch (...) {
                    spdlog::error("A network thread recovered from an unknown failure.");
                }
            }
        });
    }
}

void Server::StopOnSignals() {
    signals_.add(SIGINT);
    signals_.add(SIGTERM);
    signals_.async_wait([this](boost::system::error_code ec, int signal) {
        // operation_aborted arrives here when Stop cancels the signal set.
        if (ec) return;
        spdlog::info("Signal {}: finishing the requests under way, then stopping.", signal);
        Stop();
    });
}

void Server::Stop() {
    // Only the first caller gets false from the exchange, so the rest of Stop runs once.
    if (stopping_.exchange(true)) return;
    // Stop may be called from any thread, including a network thread handling a signal. Posting
    // keeps the acceptor's close on its strand. The close aborts the pending accept, whose handler
    // then returns without accepting again.
    net::post(acceptor_.get_executor(), [this] {
        boost::system::error_code ignored;
        acceptor_.close(ignored);
        signals_.cancel(ignored);
    });
    registry_->StopAll();
}

void Server::Wait() {
    for (auto& thread : threads_) {
        if (thread.joinable()) thread.join();
    }
    threads_.clear();
    workers_.join();
}

void Server::Accept() {
    acceptor_.async_accept(net::make_strand(ioc_), [this](boost::system::error_code ec, tcp::socket socket) {
        // An accept that completed just before the close still runs its handler afterwards; the
        // is_open check drops that socket instead of serving it during a stop.
        if (ec == net::error::operation_aborted || !acceptor_.is_open()) return;
        if (ec) {
            spdlog::warn("accept: {}", ec.message());
        } else {
            boost::system::error_code peerError;
            const auto peer = socket.remote_endpoint(peerError);
            // A peer that has already gone has no readable endpoint; all such peers share the
            // "unknown" key and its per-address cap.
            std::string key = peerError ? std::string("unknown") : AddressKey(peer.address());
            if (registry_->Admit(key, options_.limits)) {
                // Replies go out as soon as they are written: with Nagle's algorithm a reply
                // written after an earlier TLS record (or an earlier part of itself) waits for the
                // peer's delayed acknowledgement, about 40 ms on every call.
                boost::system::error_code noDelayError;
                socket.set_option(tcp::no_delay(true), noDelayError);
                ServeConnection(std::move(socket), std::move(key),
                                ConnectionEnv{tls_, service_, workers_, options_.limits, registry_, stopping_,
                                              options_.beforeReply});
            } else {
                NoteRefused(key);
                boost::system::error_code ignored;
                socket.close(ignored);
            }
        }
        // Accepting again after an error as well as after a success keeps the listener going past
        // a single failed accept.
        Accept();
    });
}

// A flood would write a line per refused connection; one line per quiet spell says enough.
void Server::NoteRefused(const std::string& addressKey) {
    ++refused_;
    const auto now = std::chrono::steady_clock::now();
    // lastRefusedLog_ starts at the clock's epoch, so the first refusal normally logs. Example: a
    // line is logged at t=0, 499 refusals follow before t=9, and one more comes at t=12. That last
    // refusal logs a count of 500.
    if (now - lastRefusedLog_ < std::chrono::seconds(10)) return;
    lastRefusedLog_ = now;
    spdlog::warn("Refused {} connection(s) over the caps; the latest from {} ({} open, {} from there).",
                 refused_, addressKey, registry_->Count(), registry_->CountFrom(addressKey));
    refused_ = 0;
}

}  // namespace http
