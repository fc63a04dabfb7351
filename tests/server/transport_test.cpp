// What the service does with what arrives over the wire: paths, bodies, limits, encodings.
#include <chrono>
#include <random>
#include <thread>

#include "tests/server/server_fixture.hpp"
#include "wire/form_body.hpp"
#include "wire/reply.hpp"

namespace server_test {
namespace {

using Transport = ServerTest;

// The caller writes every header line, including any Content-Length; this only adds the blank line
// that ends the head, so an empty body leaves the request ending at the headers.
std::string PostRaw(unsigned short port, const std::string& head, const std::string& body) {
    return test_support::SendRaw(port, head + "\r\n\r\n" + body);
}

// The body's root is "Anything", yet a GetOptions reply comes back; and a root named GetOptions
// sent to /GetOpeningBalances gets an Accounts list. The URL path alone picks the handler.
TEST_P(Transport, ThePathDecidesTheOperationNotTheRootName) {
    const auto reply = Call("/GetOptions", Request("Anything", {{"sessionid", Admin()}}));
    EXPECT_TRUE(Succeeded(reply));
    EXPECT_STREQ(reply.document_element().name(), "GetOptions");
    // "1-1-1" is the cash account of the fresh options, so real option values were returned, not
    // an empty envelope.
    EXPECT_EQ(Text(reply, "acccash"), "1-1-1");
    const auto balances = Call("/GetOpeningBalances", Request("GetOptions", {{"sessionid", Admin()}}));
    EXPECT_TRUE(balances.document_element().child("Accounts"));
}

// Paths are matched with their case: "/login" is 404 although "/Login" exists. A GET on a path
// that does exist is 405, not 404, and the status line carries the request's HTTP/1.0.
TEST_P(Transport, UnknownPathsAre404AndOtherMethodsAre405) {
    const auto unknown = test_support::Post(Server().Port(), "/DropTables", "<DropTables/>");
    // An unknown path gets a plain HTTP status rather than the 200 envelope that known paths use
    // for refusals.
    EXPECT_EQ(unknown.status, 404u);
    EXPECT_EQ(test_support::Post(Server().Port(), "/login", "<Login/>").status, 404u);
    const auto get = test_support::SendRaw(Server().Port(), "GET /GetOptions HTTP/1.0\r\n\r\n");
    EXPECT_EQ(get.substr(0, 12), "HTTP/1.0 405");
}

TEST_P(Transport, UnreadableBodiesAreRefusedWithAReason) {
    // Each case pairs a body with the start of the error it must produce. Only that prefix is
    // compared, so the detail after it may change. The escape cases depend on text after "=" being
    // percent-decoded: "%ZZ" cannot be decoded, and "%C3" decodes to a lone UTF-8 lead byte.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"", "The request could not be read: "},
        {"not xml at all", "The request could not be read: Not a well-formed XML document"},
        {"<Login><user>admin</Login>", "The request could not be read: Not a well-formed XML document"},
        {"<Login><user>a=%ZZ</user></Login>", "The request could not be read: The request body holds a malformed escape"},
        {"<Login><user>a=%C3</user></Login>", "The request could not be read: The request body is not UTF-8 text."},
        {"<Login><user>\xff\xfe</user></Login>", "The request could not be read: The request body is not UTF-8 text."},
        {"<Login><user><b>x</b></user><password>p</password></Login>", "The request is malformed: Element \"user\""},
        {"<Login><user>a&#1;b</user><password>p</password></Login>", "Element \"user\" holds a control character."},
    };
    for (const auto& [body, start] : cases) {
        const auto reply = test_support::Post(Server().Port(), "/Login", body);
        // A body that cannot be read still gets status 200 with an error envelope, never an HTTP
        // error status.
        ASSERT_EQ(reply.status, 200u) << body;
        const auto doc = wire::ParseXml(reply.body);
        const auto error = Error(doc);
        EXPECT_EQ(error.substr(0, start.size()), start) << body << " gave: " << error;
    }
    // A fresh login after every bad body shows the service still answers.
    EXPECT_FALSE(Admin().empty());  // still serving
}

TEST_P(Transport, MissingElementsAreNamed) {
    const auto reply = Call("/CreateAccount", Request("CreateAccount", {{"sessionid", Admin()}, {"name", "X"}}));
    // Both pcode and description are missing, yet the expected error names only pcode.
    EXPECT_EQ(Error(reply), "The request is incomplete: Element \"pcode\" is missing.");
}

TEST_P(Transport, OversizedHeadersAndBrokenHttpAreRefused) {
    // The 10000 filler bytes make the header block too large before PostRaw closes it; 431 is the
    // status for oversized header fields.
    const std::string big = "POST /Login HTTP/1.1\r\nHost: x\r\nX-Filler: " + std::string(10000, 'a');
    EXPECT_EQ(PostRaw(Server().Port(), big, "").substr(0, 12), "HTTP/1.1 431");
    // "HELLO" is not a request line, so the server answers 400 instead of waiting for more input.
    EXPECT_EQ(test_support::SendRaw(Server().Port(), "HELLO\r\n\r\n").substr(0, 12), "HTTP/1.1 400");
    EXPECT_FALSE(Admin().empty());
}

TEST_P(Transport, TextSplitAtTheFirstEqualsAndNonAsciiSurvivesTheRoundTrip) {
    // The names test where the body is split: at the first "=", with later "=" signs kept in the
    // text, and with non-ASCII and XML-special characters.
    const std::vector<std::string> names{
        "Cash = money",                                     // the body splits here
        "Caf\u00e9 cr\u00e8me & fr\u00e8res <Ltd> 100%",     // accented Latin, escapes, no "="
        "\u0646\u0642\u062f \u0631\u0642\u0645 = \u0627\u0631\u062f\u0648",  // Urdu with "="
        "a=b=c #[x] *y* +z ?w /v ;u \"q\" 'p'",
    };
    for (const auto& name : names) {
        // The description is the name plus " é", so both text fields make the round trip and can
        // be checked against each other.
        const auto request = Request("CreateAccount", {{"sessionid", Admin()}, {"pcode", "1"}, {"name", name},
                                                       {"description", name + " \u00e9"}});
        const auto reply = Call("/CreateAccount", request);
        ASSERT_TRUE(Succeeded(reply)) << name << ": " << Text(reply, "error");
    }
    const auto chart = Call("/GetChartOfAccounts", Request("GetChartOfAccounts", {{"sessionid", Admin()}}));
    std::vector<std::string> got;
    for (auto account : chart.document_element().child("Accounts").children("Account")) {
        // The filter keeps children of pcode 1 with three-character codes that sort at or after
        // "1-3". This is a string comparison, so the final check only holds if the four new
        // accounts take single-digit codes from 1-3 on, listed in the order they were made.
        if (std::string(account.child("pcode").text().get()) == "1" &&
            std::string(account.child("acccode").text().get()).size() == 3 &&
            std::string(account.child("acccode").text().get()) >= "1-3") {
            got.emplace_back(account.child("accname").text().get());
            EXPECT_EQ(std::string(account.child("description").text().get()), got.back() + " \u00e9");
        }
    }
    EXPECT_EQ(got, names);
}

TEST_P(Transport, KeepAliveServesSeveralRequestsOnOneConnection) {
    const std::string body = Request("GetOptions", {{"sessionid", Admin()}}).Serialize();
    // Three requests are sent back to back in one write. Only the last asks for Connection: close,
    // so the server must answer the first two and keep the connection open.
    const std::string one = "POST /GetOptions HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(body.size()) +
                            "\r\n\r\n" + body;
    const std::string last = "POST /GetOptions HTTP/1.1\r\nHost: x\r\nConnection: close\r\nContent-Length: " +
                             std::to_string(body.size()) + "\r\n\r\n" + body;
    const auto answer = test_support::SendRaw(Server().Port(), one + one + last);
    std::size_t count = 0;
    // Each search starts one byte past the previous hit, so every success marker is counted once.
    // Three hits mean every pipelined request was served.
    for (auto at = answer.find("<isSuccess>1</isSuccess>"); at != std::string::npos;
         at = answer.find("<isSuccess>1</isSuccess>", at + 1)) {
        ++count;
    }
    EXPECT_EQ(count, 3u);
}

// Instantiates the Transport tests once for each backend; GetParam() gives the backend's name.
QUILLMARK_ON_EVERY_BACKEND(Transport);

}  // namespace
}  // namespace server_test

namespace server_test {
namespace {

// With a cap of two connections, opening a third throws. Once one connection is dropped, the
// server serves again.
TEST(ServerLimits, ConnectionsBeyondTheCapAreClosedUntilOneEnds) {
    http::Limits limits;
    limits.connections = 2;
    test_support::TempServer server({}, limits);
    // The first connection is held in a unique_ptr so it can be closed early with reset() while
    // the second stays open.
    auto first = std::make_unique<test_support::IdleConnection>(server.Port());
    test_support::IdleConnection second(server.Port());
    EXPECT_ANY_THROW(test_support::IdleConnection third(server.Port()));
    first.reset();
    // The server notices the closed connection a moment later.
    bool served = false;
    // Polls up to 50 times, sleeping 100 ms after each thrown attempt, which allows about five
    // seconds. A GetOptions without a session still gets status 200, so any served request counts.
    for (int attempt = 0; attempt < 50 && !served; ++attempt) {
        try {
            served = test_support::Post(server.Port(), "/GetOptions", "<GetOptions/>").status == 200;
        } catch (const std::exception&) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    EXPECT_TRUE(served);
}

TEST(ServerLimits, AStopClosesIdleConnectionsAndRefusesNewOnes) {
    // Time-outs far longer than the bound below: a stop that waited for the idle connection to
    // time out would be caught.
    http::Limits limits;
    // All three time-outs are 120 seconds, twice the 60-second bound checked below.
    limits.handshake = limits.read = limits.write = std::chrono::seconds(120);
    test_support::TempServer server({}, limits);
    test_support::IdleConnection idle(server.Port());
    // The port is read before Stop, so the refused Post afterwards aims at the port that was just
    // served.
    const auto port = server.Port();
    const auto start = std::chrono::steady_clock::now();
    server.Stop();  // returns only once every connection has ended
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
    // After Stop nothing accepts connections on the port, so the Post throws instead of returning
    // a status.
    EXPECT_ANY_THROW(test_support::Post(port, "/GetOptions", "<GetOptions/>"));
}

}  // namespace
}  // namespace server_test

namespace server_test {
namespace {

// Mutations of valid requests (bytes flipped, cut short, "=" and "%" sprinkled in) on every
// operation: each gets a readable envelope, and the server keeps serving.
TEST(ServerRobustness, MangledRequestsAlwaysGetAnEnvelope) {
    test_support::TempServer server;
    // The session id is 64 'a's and matches no login, so most mangled requests are refused. The
    // accented name puts multi-byte UTF-8 in the body for the byte flips to break.
    const auto valid = Request("CreateAccount", {{"sessionid", std::string(64, 'a')}, {"pcode", "1"},
                                                 {"name", "N\u00e9"}, {"description", "d"}})
                           .Serialize();
    // With a fixed seed, every run sends the same 120 mangled bodies, so a failure can be
    // reproduced.
    std::mt19937 random(20261212);
    const std::vector<std::string> paths{"/Login", "/GetOptions", "/ModifyOptions", "/CreateAccount",
                                         "/UpdateOpeningBalances", "/UpdateUserRoles", "/ChangePassword"};
    for (int round = 0; round < 120; ++round) {
        std::string body = valid;
        // Each round applies between one and six edits.
        const int edits = 1 + static_cast<int>(random() % 6);
        for (int e = 0; e < edits; ++e) {
            // The body is never empty here, because an emptied body is reset below, so the modulo
            // never divides by zero.
            const auto at = random() % body.size();
            switch (random() % 4) {
                case 0: body[at] = static_cast<char>(random() % 256); break;
                case 1: body.resize(at); break;
                case 2: body.insert(at, random() % 2 ? "=" : "%"); break;
                // This splices in up to 20 bytes copied from elsewhere in the body; substr clips
                // the copy at the end of the body.
                default: body.insert(at, body.substr(random() % body.size(), 20)); break;
            }
            // Truncating at position 0 empties the body; "=" keeps the next edit's modulo defined.
            if (body.empty()) body = "=";
        }
        // The one CreateAccount body is sent to each of the seven paths in turn, so every
        // operation's parser sees these mutations.
        const auto reply = test_support::Post(server.Port(), paths[round % paths.size()], body);
        ASSERT_EQ(reply.status, 200u) << body;
        const auto doc = wire::ParseXml(reply.body);
        // Success or not, each reply must carry isSuccess, which means a readable envelope was
        // returned.
        EXPECT_FALSE(Text(doc, "isSuccess").empty()) << body;
    }
    // After all the rounds the server still answers.
    EXPECT_EQ(test_support::Post(server.Port(), "/GetOptions", "<GetOptions/>").status, 200u);
}

}  // namespace
}  // namespace server_test
