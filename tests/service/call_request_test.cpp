// What goes over the wire: request line, the exact header set of each profile, the body rule,
// and the connection handling.
#include <algorithm>
#include <cstdlib>
#include <optional>

#include "tests/service/call_fixture.hpp"

namespace service_test {
namespace {

using service::Profile;
using test_support::ScriptedReply;

struct ProfileCase {
    const char* name;
    Profile profile;
    const char* userAgent;
};

class RequestPerProfile : public CallFixture, public ::testing::WithParamInterface<ProfileCase> {};

// The body contains &amp; yet must arrive unchanged, with Content-Length equal to text.size().
TEST_P(RequestPerProfile, SendsExactlyTheFixedHeadersAndThePlainBody) {
    server_.Enqueue(ScriptedReply::Xml(kSuccessReply));
    const std::string text = "<Login><username>ann</username><password>p&amp;w</password></Login>";

    const auto reply = Call(GetParam().profile, "Login", text);

    EXPECT_STREQ(reply.document_element().name(), "Reply");
    const auto requests = server_.Requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto& request = requests.front();
    EXPECT_EQ(request.requestLine, "POST /Login HTTP/1.0");
    EXPECT_EQ(request.body, text);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"Accept", "text/html, */*"},
        {"Accept-Encoding", "identity"},
        {"Content-Length", std::to_string(text.size())},
        {"Content-Type", "application/x-www-form-urlencoded"},
        {"Host", "127.0.0.1:" + Port()},
        {"User-Agent", GetParam().userAgent},
    };
    // Sorting makes the comparison ignore header order while still failing on any extra, missing
    // or duplicated header.
    auto sent = request.headers;
    std::sort(sent.begin(), sent.end());
    EXPECT_EQ(sent, expected) << request.raw;
}

// The two profiles differ only in their User-Agent string.
INSTANTIATE_TEST_SUITE_P(Profiles, RequestPerProfile,
                         ::testing::Values(ProfileCase{"Shared", Profile::Shared, "Mozilla/3.0"},
                                           ProfileCase{"PerCall", Profile::PerCall,
                                                       "Mozilla/3.0 (compatible; Indy Library)"}),
                         [](const auto& test) { return std::string(test.param.name); });

// Everything up to and including the first '=' is sent as given. After it, a space becomes %20,
// the two bytes of é become %C3%A9, '<' becomes %3C and '>' becomes %3E, while '&', ';' and '/'
// stay as they are. Content-Length counts the encoded body.
TEST_F(CallFixture, AValueWithAnEqualsSignSplitsTheBodyThere) {
    server_.Enqueue(ScriptedReply::Xml(kSuccessReply));
    const std::string text =
        "<ModifyOptions><Options><companyname>A=B &amp; C\xC3\xA9</companyname></Options>"
        "<sessionid>s1</sessionid></ModifyOptions>";

    Call(Profile::PerCall, "ModifyOptions", text);

    const auto requests = server_.Requests();
    ASSERT_EQ(requests.size(), 1u);
    const std::string body =
        "<ModifyOptions><Options><companyname>A=B%20&amp;%20C%C3%A9%3C/companyname%3E%3C/Options%3E"
        "%3Csessionid%3Es1%3C/sessionid%3E%3C/ModifyOptions%3E";
    EXPECT_EQ(requests.front().body, body);
    EXPECT_EQ(requests.front().Header("Content-Length"), std::to_string(body.size()));
}

// The target comes from the path argument, not from the body's root element (GetOptions here).
TEST_F(CallFixture, TheRequestTargetIsTheGivenPath) {
    server_.Enqueue(ScriptedReply::Xml(kSuccessReply));
    Call(Profile::PerCall, "GetOpeningBalances",
         "<GetOptions><sessionid>s</sessionid></GetOptions>");
    ASSERT_EQ(server_.Requests().size(), 1u);
    EXPECT_EQ(server_.Requests().front().requestLine, "POST /GetOpeningBalances HTTP/1.0");
}

// Sets an environment variable for one test and puts the old value back.
class ScopedVariable {
public:
    // Saves any previous value before overwriting, so the destructor can restore it.
    ScopedVariable(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    // Unsets the variable when it did not exist before, rather than leaving it empty.
    ~ScopedVariable() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

// All three variables point at a closed port, so a client that honoured them would fail to
// connect. The single request reaching the server shows that the connection was direct.
TEST_F(CallFixture, ProxyVariablesAreIgnored) {
    const std::string nowhere =
        "http://127.0.0.1:" + std::to_string(test_support::ClosedLoopbackPort());
    ScopedVariable https("https_proxy", nowhere);
    ScopedVariable upper("HTTPS_PROXY", nowhere);
    ScopedVariable all("ALL_PROXY", nowhere);
    server_.Enqueue(ScriptedReply::Xml(kSuccessReply));

    EXPECT_NO_THROW(Call(Profile::PerCall, "Login", "<Login/>"));
    EXPECT_EQ(server_.Requests().size(), 1u);
}

// The server offers keep-alive and keeps its socket open, yet two requests on one Shared client
// still need two accepted connections.
TEST_F(CallFixture, EveryCallOpensItsOwnConnectionEvenWhenTheServerWouldKeepItOpen) {
    service::Client shared(Profile::Shared, environment_);
    for (int i = 0; i < 2; ++i) {
        auto reply = ScriptedReply::Http(200, "OK", kSuccessReply, {"Connection: keep-alive"});
        reply.keepOpen = true;
        server_.Enqueue(reply);
    }

    service::CallService(shared, "127.0.0.1", Port(), "ChangePassword", "<ChangePassword/>");
    service::CallService(shared, "127.0.0.1", Port(), "ChangePassword", "<ChangePassword/>");

    EXPECT_EQ(server_.Requests().size(), 2u);
    EXPECT_EQ(server_.ConnectionsAccepted(), 2);
}

}  // namespace
}  // namespace service_test
