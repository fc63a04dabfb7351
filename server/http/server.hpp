#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/thread_pool.hpp>

#include "server/ops/service.hpp"

namespace http {

struct Limits {
    std::size_t headerBytes = 8 * 1024;
    // The largest real requests, the opening balances of a 10,000-account chart and a voucher of
    // a thousand lines with long descriptions, are under 2 MiB even percent-encoded.
    std::size_t bodyBytes = 4 * 1024 * 1024;
    // Request bodies being received or handled, all connections together: what requests can hold
    // of memory at once, however many clients send.
    std::size_t bodyBytesInFlight = 64 * 1024 * 1024;
    std::size_t connections = 512;
    // One address (an IPv6 /64) cannot take more, so it cannot shut out everyone else. Offices
    // behind one NAT address still get many: the client holds one connection per call.
    std::size_t connectionsPerAddress = 32;
    std::chrono::seconds handshake{5};
    std::chrono::seconds header{10};  // after the handshake or the previous reply, for a request's headers
    std::chrono::seconds read{30};    // for a request's body, once its headers are in
    std::chrono::seconds write{30};
};

struct ServerOptions {
    std::string address = "127.0.0.1";
    unsigned short port = 8443;  // 0: any free port (see Server::Port)
    std::size_t networkThreads = 2;
    std::size_t workerThreads = 8;  // operations run here, off the network threads
    Limits limits;
    // Runs on the worker after an operation has been carried out and before its reply is sent;
    // tests hold a reply here to lose it as a client whose call was cancelled would.
    std::function<void(std::string_view path)> beforeReply;
};

class Registry;

// The HTTPS listener. Network threads accept, handshake, read and write; operations, which
// wait on the database and on password hashing, run on a separate worker pool.
class Server {
public:
    // Binds the listening socket; throws std::runtime_error when it cannot.
    Server(const ServerOptions& options, boost::asio::ssl::context& tls, ops::Service& service);
    ~Server();

    unsigned short Port() const { return port_; }

    void Start();
    // Stops on SIGINT or SIGTERM (for the program; tests call Stop).
    void StopOnSignals();
    // Graceful stop: no new connections; idle connections close; requests under way finish and
    // are answered. Safe to call from any thread, more than once.
    void Stop();
    // Blocks until every connection has ended and every thread has finished.
    void Wait();

private:
    void Accept();
    void NoteRefused(const std::string& addressKey);

    ServerOptions options_;
    boost::asio::ssl::context& tls_;
    ops::Service& service_;
    boost::asio::io_context ioc_;
    boost::asio::ip::tcp::acceptor acceptor_;
    boost::asio::signal_set signals_;
    boost::asio::thread_pool workers_;
    std::shared_ptr<Registry> registry_;
    std::vector<std::thread> threads_;
    std::atomic<bool> stopping_{false};
    unsigned short port_ = 0;
    // Only the acceptor's strand touches these.
    std::size_t refused_ = 0;
    std::chrono::steady_clock::time_point lastRefusedLog_{};
};

}  // namespace http
