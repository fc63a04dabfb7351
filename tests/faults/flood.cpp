// Floods: from one address, hundreds of idle connections, senders that trickle their headers, and
// bodies over the size limit or full of empty tags, over and over; meanwhile real clients from
// other addresses keep being served, each call within a bounded delay.
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/write.hpp>
#include <iostream>
#include <thread>

#include "tests/faults/harness.hpp"
#include "tests/support/https_client.hpp"

namespace faults {
namespace {

using namespace std::chrono_literals;
namespace net = boost::asio;

// Each kind of flood comes from one address of its own.
const std::string kIdleFlooder = "127.0.0.2";
// None of the three flood addresses is among the four real-client sources in RunFlood, so every
// timed call comes from an address that sends no flood traffic.
const std::string kSlowFlooder = "127.0.0.6";
const std::string kBodyFlooder = "127.0.0.7";
// RunFlood turns this into 10000.0 ms and compares the slowest real call against it strictly, so a
// call of exactly 10000 ms fails the run.
constexpr auto kBound = 10s;  // the longest any real call may take during the flood

// Plain TCP connections that never start TLS, opened again as the server closes them.
void IdleSockets(unsigned short port, const std::atomic<bool>& stop, std::atomic<long>& opened) {
    // The context only constructs the sockets; every call below is synchronous, so the context is
    // never run.
    net::io_context ioc;
    std::vector<std::unique_ptr<net::ip::tcp::socket>> sockets;
    while (!stop) {
        // A non-blocking peek finds the sockets the server has dropped. A result of 0 means the
        // peer closed, and an error other than EAGAIN/EWOULDBLOCK means the connection is broken.
        // EAGAIN means the socket is still open with nothing to read. Erasing destroys the socket,
        // which closes it.
        std::erase_if(sockets, [](auto& socket) {
            char byte = 0;
            const auto n = ::recv(socket->native_handle(), &byte, 1, MSG_DONTWAIT | MSG_PEEK);
            return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
        });
        // The pool is refilled up to 600 open connections on each pass, so connections the server
        // closes are replaced within about 200 ms.
        while (sockets.size() < 600 && !stop) {
            auto socket = std::make_unique<net::ip::tcp::socket>(ioc);
            boost::system::error_code ec;
            socket->open(net::ip::tcp::v4(), ec);
            // Port 0 lets the kernel pick the source port. Each call overwrites ec, so only
            // connect's outcome decides whether this pass stops opening.
            socket->bind({net::ip::make_address(kIdleFlooder), 0}, ec);
            socket->connect({net::ip::make_address("127.0.0.1"), port}, ec);
            if (ec) break;
            sockets.push_back(std::move(socket));
            // This counts every successful connect over the whole run, including reopenings, so it
            // can far exceed 600.
            ++opened;
        }
        std::this_thread::sleep_for(200ms);
    }
}

// TLS connections that send a request one byte a second, starting again when the server gives up.
void SlowSender(unsigned short port, const std::atomic<bool>& stop, std::atomic<long>& cutOff) {
    // The body "<GetOptions/>" is 13 bytes, matching Content-Length. The whole request is 71
    // characters, so at one byte a second a single request takes about 71 seconds if the server
    // lets it finish.
    const std::string request = "POST /GetOptions HTTP/1.1\r\nHost: x\r\nContent-Length: 13\r\n\r\n<GetOptions/>";
    while (!stop) {
        try {
            // A fresh io_context and TLS context are made for each attempt, so a broken stream
            // from the last attempt is never reused.
            net::io_context ioc;
            net::ssl::context tls(net::ssl::context::tls_client);
            // The server's certificate is not verified, so the handshake does not depend on any
            // certificate authority.
            tls.set_verify_mode(net::ssl::verify_none);
            net::ssl::stream<net::ip::tcp::socket> stream(ioc, tls);
            stream.next_layer().open(net::ip::tcp::v4());
            stream.next_layer().bind({net::ip::make_address(kSlowFlooder), 0});
            stream.next_layer().connect({net::ip::make_address("127.0.0.1"), port});
            // The handshake completes at full speed; only the HTTP request inside TLS is trickled.
            stream.handshake(net::ssl::stream_base::client);
            for (char c : request) {
                // Checking stop before each byte means a stop is noticed within about one second.
                if (stop) break;
                net::write(stream, net::buffer(&c, 1));
                std::this_thread::sleep_for(1s);
            }
        } catch (const std::exception&) {
            // Any exception counts as a cut-off, whether a refused connect, a failed handshake or
            // a failed write. A request that is sent in full ends the attempt without counting.
            ++cutOff;
            std::this_thread::sleep_for(100ms);
        }
    }
}

// Bodies just over the limit, and bodies under it full of empty tags.
void Oversized(unsigned short port, const std::atomic<bool>& stop, std::atomic<long>& sent) {
    // "<a/>" is appended until the body reaches 3,900,000 bytes, about 975,000 empty tags. This
    // stays under the 4 MiB (4,194,304) declared in the oversized request.
    std::string tags = "<Login>";
    while (tags.size() < 3'900'000) tags += "<a/>";
    tags += "</Login>";
    // The header declares 4,194,305 bytes but only "<Login>" follows, so the server can only
    // refuse this request from the declared length.
    const std::string over = "POST /Login HTTP/1.0\r\nContent-Length: " + std::to_string(4 * 1024 * 1024 + 1) + "\r\n\r\n<Login>";
    while (!stop) {
        try {
            test_support::Post(port, "/Login", tags, kBodyFlooder);
            test_support::SendRaw(port, over, 10, kBodyFlooder);
            // Both requests must return for the pair to count. On any exception neither is counted
            // and the thread pauses 50 ms.
            sent += 2;
        } catch (const std::exception&) {
            std::this_thread::sleep_for(50ms);
        }
    }
}

// Each RealClient thread owns one Latency and writes it alone; RunFlood reads it only after
// joining that thread.
struct Latency {
    std::vector<double> ms;
    int failures = 0;
    std::string firstFailure;
};

// Logging in retries for up to the default 60 s and is not timed; only the voucher calls that
// follow are measured.
void RealClient(unsigned short port, const std::string& from, const std::atomic<bool>& stop, Latency& latency) {
    Client client(port, from);
    client.LogIn();
    // The generator is seeded from the source address, so the four clients send different voucher
    // sequences.
    std::mt19937_64 random(std::hash<std::string>{}(from));
    int sequence = 0;
    while (!stop) {
        const auto start = std::chrono::steady_clock::now();
        try {
            // The address plus a running sequence number makes each voucher's description unique
            // across all clients.
            const Voucher voucher = RandomVoucher(random, from + " " + std::to_string(++sequence));
            // The path is chosen from the voucher's kind, matching the element name CreateRequest
            // writes.
            const std::string path = voucher.kind == "dv" ? "/CreateDebitVoucher" : voucher.kind == "cv" ? "/CreateCreditVoucher" : "/CreateJournalVoucher";
            const auto reply = client.Call(path, CreateRequest(voucher, client.Session()));
            // A reply that parses but lacks isSuccess "1" is a failure, carrying the server's
            // error text.
            if (std::string(reply.document_element().child_value("isSuccess")) != "1") {
                throw std::runtime_error(reply.document_element().child_value("error"));
            }
        } catch (const std::exception& e) {
            // Only the first failure's message is kept; later ones just add to the count.
            if (latency.failures++ == 0) latency.firstFailure = e.what();
        }
        // Failed calls are timed too, so a slow failure still counts toward the slowest call.
        latency.ms.push_back(MsSince(start));
        std::this_thread::sleep_for(100ms);
    }
}

}  // namespace

int RunFlood(const Options& options) {
    // The directory name carries the process id; remove_all clears anything left by an earlier run
    // with the same id.
    const auto dir = std::filesystem::temp_directory_path() / ("quillmark-flood-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    int result = 0;
    {
        Books books(options, dir);
        books.Init(options);
        ServerProcess server(options, books);
        server.Start();
        std::atomic<bool> stop{false};
        std::atomic<long> opened{0}, oversized{0}, cutOff{0};
        std::vector<std::thread> flood;
        // One thread holds idle sockets, 20 trickle requests and 4 send oversized bodies, all
        // against the same port.
        flood.emplace_back(IdleSockets, server.Port(), std::cref(stop), std::ref(opened));
        for (int i = 0; i < 20; ++i) flood.emplace_back(SlowSender, server.Port(), std::cref(stop), std::ref(cutOff));
        for (int i = 0; i < 4; ++i) flood.emplace_back(Oversized, server.Port(), std::cref(stop), std::ref(oversized));
        std::this_thread::sleep_for(2s);  // the flood is in full swing before the clients come

        const std::vector<std::string> sources{"127.0.0.1", "127.0.0.3", "127.0.0.4", "127.0.0.5"};
        std::vector<Latency> latencies(sources.size());
        std::vector<std::thread> clients;
        // Real clients have their own stop flag and are joined before the flood stops, so every
        // measured call ran while the flood was going.
        std::atomic<bool> clientsStop{false};
        for (std::size_t i = 0; i < sources.size(); ++i) {
            clients.emplace_back(RealClient, server.Port(), sources[i], std::cref(clientsStop), std::ref(latencies[i]));
        }
        std::this_thread::sleep_for(std::chrono::seconds(options.seconds));
        clientsStop = true;
        for (auto& client : clients) client.join();
        stop = true;
        for (auto& thread : flood) thread.join();

        std::vector<double> all;
        int failures = 0;
        std::string firstFailure;
        for (const auto& latency : latencies) {
            all.insert(all.end(), latency.ms.begin(), latency.ms.end());
            // The message reported is the first failure of the earliest client in source order
            // that failed.
            if (latency.failures && firstFailure.empty()) firstFailure = latency.firstFailure;
            failures += latency.failures;
        }
        std::sort(all.begin(), all.end());
        // For an even count this takes the upper middle value: with 4 timings, index 2, the third
        // smallest.
        const double median = all.empty() ? 0 : all[all.size() / 2];
        const double worst = all.empty() ? 0 : all.back();
        std::cout << "flood for " << options.seconds << " s: " << opened << " idle sockets opened from " << kIdleFlooder
                  << ", 20 slow senders from " << kSlowFlooder << " cut off " << cutOff << " times, " << oversized
                  << " oversized requests from " << kBodyFlooder << "; " << all.size() << " real calls from "
                  << sources.size() << " other addresses, " << failures << " failed, median " << median
                  << " ms, slowest " << worst << " ms" << std::endl;
        // Each Expect throws HarnessFailure; any of them, or a failed books check, prints the
        // reason with the server log's path and sets the exit code to 1.
        try {
            Expect(!all.empty(), "no real call was made");
            Expect(failures == 0, std::to_string(failures) + " real calls failed, the first: " + firstFailure);
            Expect(worst < std::chrono::duration<double, std::milli>(kBound).count(),
                   "a real call took " + std::to_string(worst) + " ms");
            books.Check(options);
        } catch (const HarnessFailure& failure) {
            std::cerr << "flood: " << failure.what() << "\nserver log: " << server.Log() << std::endl;
            result = 1;
        }
        server.Stop();
    }
    // On failure the directory, with its logs and books, is left in place.
    if (result == 0) std::filesystem::remove_all(dir);
    return result;
}

}  // namespace faults
