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
    std::size_t bodyBytes = 8 * 1024 * 1024;
    std::size_t connections = 512;
    std::chrono::seconds handshake{10};
    std::chrono::seconds read{30};  // for a whole request, from its first byte to its last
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
};

}  // namespace http
