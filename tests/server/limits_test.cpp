// What one client can take of the service: connections per address, the handshake's wait, the
// memory of request bodies and of their parsing, and failures in the threads that serve them.
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <new>
#include <thread>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>

#include "server/http/connection.hpp"
#include "server/http/tls.hpp"
#include "tests/server/books_fixture.hpp"
#include "wire/form_body.hpp"
#include "wire/reply.hpp"

namespace server_test {
namespace {

using namespace std::chrono_literals;

bool Served(unsigned short port, const std::string& from = test_support::kDefaultSource) {
    try {
        return test_support::Post(port, "/GetOptions", "<GetOptions/>", from).status == 200;
    } catch (const std::exception&) {
        return false;
    }
}

TEST(ConnectionLimits, OneAddressCannotTakeEverySlot) {
    http::Limits limits;
    limits.connectionsPerAddress = 3;
    limits.connections = 6;
    test_support::TempServer server({}, limits);
    std::vector<std::unique_ptr<test_support::IdleConnection>> flood;
    for (int i = 0; i < 3; ++i) flood.push_back(std::make_unique<test_support::IdleConnection>(server.Port(), "127.0.0.2"));
    EXPECT_ANY_THROW(test_support::IdleConnection extra(server.Port(), "127.0.0.2"));
    // Others are still served while the flood holds its share.
    EXPECT_TRUE(Served(server.Port(), "127.0.0.1"));
    EXPECT_TRUE(Served(server.Port(), "127.0.0.3"));
    // A closed connection frees its slot (the server notices a moment later).
    flood.pop_back();
    bool again = false;
    for (int attempt = 0; attempt < 50 && !again; ++attempt) {
        try {
            test_support::IdleConnection retry(server.Port(), "127.0.0.2");
            again = true;
        } catch (const std::exception&) {
            std::this_thread::sleep_for(100ms);
        }
    }
    EXPECT_TRUE(again);
}

TEST(ConnectionLimits, AddressesAreCountedPerHostAndPerIpv6Network) {
    namespace ip = boost::asio::ip;
    EXPECT_EQ(http::AddressKey(ip::make_address("192.0.2.7")), "192.0.2.7");
    EXPECT_EQ(http::AddressKey(ip::make_address("::ffff:192.0.2.7")), "192.0.2.7");
    EXPECT_EQ(http::AddressKey(ip::make_address("2001:db8:1:2:aaaa::1")), "2001:db8:1:2::/64");
    EXPECT_EQ(http::AddressKey(ip::make_address("2001:db8:1:2:bbbb::9")), "2001:db8:1:2::/64");
    EXPECT_NE(http::AddressKey(ip::make_address("2001:db8:1:3::1")), "2001:db8:1:2::/64");
}

// A socket that connects and never starts TLS loses its slot after the handshake's wait.
TEST(ConnectionLimits, ASilentSocketIsClosedAfterTheHandshakeWait) {
    http::Limits limits;
    limits.handshake = 1s;
    test_support::TempServer server({}, limits);
    boost::asio::io_context ioc;
    boost::asio::ip::tcp::socket socket(ioc);
    socket.connect({boost::asio::ip::make_address("127.0.0.1"), server.Port()});
    timeval wait{20, 0};
    ::setsockopt(socket.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    const auto start = std::chrono::steady_clock::now();
    char byte = 0;
    const auto n = ::recv(socket.native_handle(), &byte, 1, 0);
    EXPECT_LE(n, 0);  // closed by the server, not timed out by us
    EXPECT_LT(std::chrono::steady_clock::now() - start, 15s);
}

TEST(BodyLimits, RequestsBeyondTheBodyBudgetWaitTheirTurnWithABusyAnswer) {
    http::Limits limits;
    limits.bodyBytesInFlight = 4096;
    test_support::TempServer server({}, limits);
    const std::string head = "POST /GetOptions HTTP/1.0\r\nContent-Length: 5000\r\n\r\n";
    const auto answer = test_support::SendRaw(server.Port(), head + std::string(5000, ' '));
    EXPECT_EQ(answer.substr(0, 12), "HTTP/1.0 503") << answer;
    EXPECT_NE(answer.find("The service is busy"), std::string::npos) << answer;
    EXPECT_TRUE(Served(server.Port()));  // small requests fit, and the budget was given back
    EXPECT_TRUE(Served(server.Port()));
}

class BodySizes : public BooksTest {};

// The largest requests a client really sends still fit: a voucher of a thousand lines whose
// descriptions make it travel percent-encoded, and the opening balances of a 10,000-account chart.
TEST_P(BodySizes, TheLargestRealRequestsFit) {
    wire::XmlElement voucher = VoucherRequest(Admin(), "dv", "1/5/2026", "Big = payment", {});
    auto& details = voucher.AddGroup("details");
    const std::string description = "Line = " + std::string(60, 'x') + " \u0646\u0642\u062f \u0631\u0642\u0645 " +
                                    std::string(60, 'y') + " <&> caf\u00e9";
    for (int i = 0; i < 1000; ++i) {
        details.AddGroup("detail").Add("acccode", "1-1-2").Add("description", description).Add("amount", "12345.67");
    }
    const std::string voucherText = voucher.Serialize();
    const auto encoded = wire::FormEncodeBody(voucherText);
    EXPECT_GT(encoded.size(), 300'000u);
    const auto saved = test_support::Call(Server().Port(), "/CreateDebitVoucher", voucherText);
    ASSERT_TRUE(Succeeded(saved)) << Text(saved, "error");
    EXPECT_EQ(Fetch("dv", "DV-1").size(), 1000u);

    wire::XmlElement balances("UpdateOpeningBalances");
    balances.Add("sessionid", Admin());
    auto& accounts = balances.AddGroup("Accounts");
    for (int i = 0; i < 10'000; ++i) {
        accounts.AddGroup("Account")
            .Add("acccode", "9-" + std::to_string(i / 100 + 10) + "-" + std::to_string(i % 100 + 100))
            .Add("opendb", "1234567.89")
            .Add("opencr", "0.00");
    }
    const auto reply = Call("/UpdateOpeningBalances", balances);
    // Read whole and refused for its first unknown account: it passed every limit.
    EXPECT_EQ(Error(reply), "There is no account with the code \"9-10-100\".");
}

TEST_P(BodySizes, BodiesOverTheLimitAreRefusedBeforeTheirBytesArrive) {
    const std::string head = "POST /Login HTTP/1.0\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                             "Content-Length: " + std::to_string(http::Limits{}.bodyBytes + 1) + "\r\n\r\n";
    const auto answer = test_support::SendRaw(Server().Port(), head + "<Login>");
    EXPECT_NE(answer.find("<isSuccess>0</isSuccess>"), std::string::npos) << answer;
    EXPECT_NE(answer.find("larger than the service accepts (4 MiB)"), std::string::npos) << answer;
}

// Megabytes of empty elements would build a tree tens of times their size; they are refused by
// counting before anything is built.
TEST_P(BodySizes, TagFloodsAreRefusedBeforeParsing) {
    std::string flood = "<Login>";
    while (flood.size() < 3 * 1024 * 1024) flood += "<a/>";
    flood += "</Login>";
    const auto reply = test_support::Post(Server().Port(), "/Login", flood);
    ASSERT_EQ(reply.status, 200u);
    EXPECT_EQ(Error(wire::ParseXml(reply.body)),
              "The request could not be read: The request holds more than 120000 XML tags, more than any "
              "operation needs.");
}

// Text arrives as UTF-8 and is checked as UTF-8; a declaration of another encoding must not make
// the service read it a second time as Latin-1 or UTF-16.
TEST_P(BodySizes, RequestsAreReadAsUtf8WhateverTheyDeclare) {
    for (const std::string declared : {"ISO-8859-1", "UTF-16", "windows-1252"}) {
        const std::string name = "Caf\u00e9 " + declared;
        const std::string body = "<?xml version=\"1.0\" encoding=\"" + declared + "\"?><CreateAccount><sessionid>" +
                                 Admin() + "</sessionid><pcode>1</pcode><name>" + name +
                                 "</name><description>d</description></CreateAccount>";
        const auto reply = wire::ParseXml(test_support::Post(Server().Port(), "/CreateAccount", body).body);
        ASSERT_TRUE(Succeeded(reply)) << declared << ": " << Text(reply, "error");
    }
    const auto chart = Call("/GetChartOfAccounts", Request("GetChartOfAccounts", {{"sessionid", Admin()}}));
    std::vector<std::string> names;
    for (auto account : chart.document_element().child("Accounts").children("Account")) {
        const std::string name = account.child("accname").text().get();
        if (name.starts_with("Caf")) names.push_back(name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Caf\u00e9 ISO-8859-1", "Caf\u00e9 UTF-16", "Caf\u00e9 windows-1252"}));
    // A character reference to what is not a character is refused, not stored as broken bytes.
    const auto surrogate = test_support::Post(
        Server().Port(), "/CreateAccount",
        "<CreateAccount><sessionid>" + Admin() + "</sessionid><pcode>1</pcode><name>a&#xD800;b</name></CreateAccount>");
    EXPECT_EQ(Error(wire::ParseXml(surrogate.body)),
              "The request could not be read: The request names a character that is not Unicode text.");
}

QUILLMARK_ON_EVERY_BACKEND(BodySizes);

// Stands in for memory running out inside an operation, past the operations' own guard.
class FailingService : public ops::Service {
public:
    using ops::Service::Service;
    ops::Reply Handle(std::string_view path, std::string_view body, const std::string& address,
                      std::string_view idempotencyKey, ops::ReplyStream* stream) override {
        if (path == "/Exhaust") throw std::bad_alloc();
        if (path == "/Strange") throw 42;
        return ops::Service::Handle(path, body, address, idempotencyKey, stream);
    }
};

TEST(ThreadFailures, AFailureInAWorkerEndsOnlyItsOwnRequest) {
    test_support::TempServer books;
    FailingService service(books.Database(), {}, [] { return std::int64_t{1'800'000'000}; });
    bool created = false;
    auto tls = http::MakeServerContext(http::EnsureSelfSignedCertificate(books.Folder(), created));
    http::ServerOptions options;
    options.port = 0;
    options.workerThreads = 2;
    http::Server server(options, tls, service);
    server.Start();
    for (int round = 0; round < 4; ++round) {  // more failures than workers
        EXPECT_ANY_THROW(test_support::Post(server.Port(), "/Exhaust", "<x/>"));
        EXPECT_ANY_THROW(test_support::Post(server.Port(), "/Strange", "<x/>"));
    }
    EXPECT_TRUE(Served(server.Port()));
    server.Stop();
    server.Wait();
}

}  // namespace
}  // namespace server_test
