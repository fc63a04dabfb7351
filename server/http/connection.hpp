#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/thread_pool.hpp>

#include "server/http/server.hpp"

namespace http {

class Connection;

// The open connections, so that a stop can close the idle ones; their count overall and per
// client address, for the caps; and the request body bytes held at once, for their budget.
class Registry {
public:
    // Counts a new connection from `addressKey` unless a cap is reached; false: refuse it.
    bool Admit(const std::string& addressKey, const Limits& limits);
    // Ends what Admit counted.
    void Leave(const std::string& addressKey);
    std::size_t Count() const { return count_.load(); }
    std::size_t CountFrom(const std::string& addressKey);

    void Add(Connection* connection, std::weak_ptr<Connection> handle);
    void Remove(Connection* connection);
    void StopAll();

    // Takes `bytes` of the body budget; false when it would go past `budget`.
    bool ReserveBody(std::size_t bytes, std::size_t budget);
    void ReleaseBody(std::size_t bytes);

private:
    std::mutex mutex_;
    std::unordered_map<Connection*, std::weak_ptr<Connection>> open_;
    std::map<std::string, std::size_t> perAddress_;
    std::atomic<std::size_t> count_{0};
    std::size_t bodyBytes_ = 0;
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

// What the per-address cap counts a peer as: its IPv4 address, or the /64 network of an IPv6
// one (a single host commonly holds a whole /64).
std::string AddressKey(const boost::asio::ip::address& address);

// Serves one accepted TCP connection, which Registry::Admit counted under `addressKey`:
// handshake, then requests one after another while the client keeps the connection alive. Each
// request gets a fresh parser with the header and body limits; a time-out is armed before the
// handshake, every read and every write.
void ServeConnection(boost::asio::ip::tcp::socket socket, std::string addressKey, const ConnectionEnv& env);

}  // namespace http
