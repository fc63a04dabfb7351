// The address of a call: port rules, the Host header, and addresses that must not be sent.
#include <gtest/gtest.h>

#include "service/call_error.hpp"
#include "service/endpoint.hpp"

namespace service_test {
namespace {

using service::ResolveEndpoint;

// One row of the table: the host and port text as given to ResolveEndpoint, and the port number,
// URL and Host header it must produce.
struct EndpointCase {
    const char* host;
    const char* port;
    int expectedPort;
    const char* url;
    const char* hostHeader;
};

class EndpointRules : public ::testing::TestWithParam<EndpointCase> {};

// Every row resolves the Login operation, so each expected URL ends in /Login.
TEST_P(EndpointRules, ResolvesPortUrlAndHostHeader) {
    const auto& c = GetParam();
    const auto endpoint = ResolveEndpoint(c.host, c.port, "Login");
    EXPECT_EQ(endpoint.port, c.expectedPort);
    EXPECT_EQ(endpoint.url, c.url);
    EXPECT_EQ(endpoint.hostHeader, c.hostHeader);
}

// The rows say: an empty or blank port means 443, and blanks and tabs around a port are dropped.
// The URL always carries the number, while the Host header keeps the trimmed port text as given
// and leaves out port 80, e.g. "+8443" gives port 8443 but header books.example:+8443. Port text
// that is not a whole number, such as abc, 8o8o or 80.5, gives port 80 yet stays in the header.
// 65535 is the top port accepted. An IPv6 address is bracketed in URL and header, and one already
// bracketed is not bracketed twice.
INSTANTIATE_TEST_SUITE_P(
    Table, EndpointRules,
    ::testing::Values(
        EndpointCase{"books.example", "", 443, "https://books.example:443/Login",
                     "books.example:443"},
        EndpointCase{"books.example", "   ", 443, "https://books.example:443/Login",
                     "books.example:443"},
        EndpointCase{"books.example", "8443", 8443, "https://books.example:8443/Login",
                     "books.example:8443"},
        EndpointCase{"books.example", " 8443\t", 8443, "https://books.example:8443/Login",
                     "books.example:8443"},
        EndpointCase{"books.example", "+8443", 8443, "https://books.example:8443/Login",
                     "books.example:+8443"},
        EndpointCase{"books.example", "80", 80, "https://books.example:80/Login", "books.example"},
        EndpointCase{"books.example", "abc", 80, "https://books.example:80/Login",
                     "books.example:abc"},
        EndpointCase{"books.example", "8o8o", 80, "https://books.example:80/Login",
                     "books.example:8o8o"},
        EndpointCase{"books.example", "80.5", 80, "https://books.example:80/Login",
                     "books.example:80.5"},
        EndpointCase{"books.example", "65535", 65535, "https://books.example:65535/Login",
                     "books.example:65535"},
        EndpointCase{"192.168.1.20", "443", 443, "https://192.168.1.20:443/Login",
                     "192.168.1.20:443"},
        EndpointCase{"::1", "8443", 8443, "https://[::1]:8443/Login", "[::1]:8443"},
        EndpointCase{"[fe80::1]", "", 443, "https://[fe80::1]:443/Login", "[fe80::1]:443"}));

// name becomes the test name through the generator passed to INSTANTIATE_TEST_SUITE_P, so it may
// hold only letters, digits and underscores.
struct RefusedCase {
    const char* name;
    const char* host;
    const char* port;
};

class RefusedEndpoint : public ::testing::TestWithParam<RefusedCase> {};

// Every refused row must throw a CallError of kind InvalidAddress from ResolveEndpoint itself,
// before any connection is made.
TEST_P(RefusedEndpoint, FailsBeforeAnythingIsSent) {
    try {
        ResolveEndpoint(GetParam().host, GetParam().port, "Login");
        FAIL() << "accepted";
    } catch (const service::CallError& error) {
        EXPECT_EQ(error.Kind(), service::FailureKind::InvalidAddress) << error.what();
    }
}

// Refused: an empty host; ports 0, -1, 65536 and one beyond 64-bit range; a host holding a blank,
// a path and query, a user part or its own port; a bracketed name that is not an address; and port
// text carrying CR LF and a further header line.
INSTANTIATE_TEST_SUITE_P(
    Table, RefusedEndpoint,
    ::testing::Values(RefusedCase{"EmptyHost", "", "443"},
                      RefusedCase{"PortAboveRange", "books.example", "65536"},
                      RefusedCase{"PortFarAboveRange", "books.example", "99999999999999999999"},
                      RefusedCase{"NegativePort", "books.example", "-1"},
                      RefusedCase{"PortZero", "books.example", "0"},
                      RefusedCase{"HostWithBlank", "books example", "443"},
                      RefusedCase{"HostWithPath", "evil.example/x?", "443"},
                      RefusedCase{"HostWithUserPart", "user@books.example", "443"},
                      RefusedCase{"HostWithPort", "books.example:8443", ""},
                      RefusedCase{"BracketedName", "[books.example]", ""},
                      RefusedCase{"HeaderInjectionInPort", "books.example", "8x\r\nX-Evil: 1"}),
    [](const auto& test) { return std::string(test.param.name); });

// The rejected port text, 70000, must appear in the message.
TEST(EndpointRules, AnOutOfRangePortIsNamedInTheMessage) {
    try {
        ResolveEndpoint("books.example", "70000", "Login");
        FAIL() << "accepted";
    } catch (const service::CallError& error) {
        EXPECT_NE(std::string(error.what()).find("70000"), std::string::npos) << error.what();
    }
}

}  // namespace
}  // namespace service_test
