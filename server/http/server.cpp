#include "server/http/server.hpp"

#include <csignal>
#include <stdexcept>

#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <spdlog/spdlog.h>

#include "server/http/connection.hpp"

namespace http {

namespace net = boost::asio;
using tcp = net::ip::tcp;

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
    if (!ec) acceptor_.set_option(net::socket_base::reuse_address(true), ec);
    if (!ec) acceptor_.bind(endpoint, ec);
    if (!ec) acceptor_.listen(net::socket_base::max_listen_connections, ec);
    if (ec) {
        throw std::runtime_error("Cannot listen on " + options.address + ":" + std::to_string(options.port) +
                                 ": " + ec.message());
    }
    port_ = acceptor_.local_endpoint().port();
}

Server::~Server() {
    Stop();
    Wait();
}

void Server::Start() {
    Accept();
    for (std::size_t i = 0; i != options_.networkThreads; ++i) {
        threads_.emplace_back([this] { ioc_.run(); });
    }
}

void Server::StopOnSignals() {
    signals_.add(SIGINT);
    signals_.add(SIGTERM);
    signals_.async_wait([this](boost::system::error_code ec, int signal) {
        if (ec) return;
        spdlog::info("Signal {}: finishing the requests under way, then stopping.", signal);
        Stop();
    });
}

void Server::Stop() {
    if (stopping_.exchange(true)) return;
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
        if (ec == net::error::operation_aborted || !acceptor_.is_open()) return;
        if (ec) {
            spdlog::warn("accept: {}", ec.message());
        } else if (registry_->Count() >= options_.limits.connections) {
            spdlog::warn("Refused a connection: {} are open already.", registry_->Count());
            boost::system::error_code ignored;
            socket.close(ignored);
        } else {
            // Replies go out as soon as they are written: with Nagle's algorithm a reply written
            // after the TLS session tickets (or after an earlier part of itself) waits for the
            // peer's delayed acknowledgement, about 40 ms on every call.
            boost::system::error_code ignored;
            socket.set_option(tcp::no_delay(true), ignored);
            ServeConnection(std::move(socket), ConnectionEnv{tls_, service_, workers_, options_.limits,
                                                             registry_, stopping_});
        }
        Accept();
    });
}

}  // namespace http
