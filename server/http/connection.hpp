#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <unordered_map>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/thread_pool.hpp>

#include "server/http/server.hpp"

namespace http {

class Connection;

// The open connections, so that a stop can close the idle ones, and their count, for the cap.
class Registry {
public:
    std::size_t Count() const { return count_.load(); }
    void Add(Connection* connection, std::weak_ptr<Connection> handle);
    void Remove(Connection* connection);
    void StopAll();

private:
    std::mutex mutex_;
    std::unordered_map<Connection*, std::weak_ptr<Connection>> open_;
    std::atomic<std::size_t> count_{0};
};

struct ConnectionEnv {
    boost::asio::ssl::context& tls;
    ops::Service& service;
    boost::asio::thread_pool& workers;
    const Limits& limits;
    std::shared_ptr<Registry> registry;
    const std::atomic<bool>& stopping;
    const std::function<void(std::string_view path)>& beforeReply;
};

// Serves one accepted TCP connection: handshake, then requests one after another while the
// client keeps the connection alive. Each request gets a fresh parser with the header and body
// limits; a time-out is armed before the handshake, every read and every write.
void ServeConnection(boost::asio::ip::tcp::socket socket, const ConnectionEnv& env);

}  // namespace http
