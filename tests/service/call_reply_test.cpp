// How replies end a call: statuses, redirects, bodies that are not XML, broken connections.
#include "tests/service/call_fixture.hpp"

namespace service_test {
namespace {

using service::CallError;
using service::FailureKind;
using service::Profile;
using test_support::ScriptedReply;

// One failing case: the test-name suffix, the reply the server sends, the expected FailureKind,
// and text that the error message must contain.
struct FailingReply {
    const char* name;
    ScriptedReply reply;
    FailureKind kind;
    const char* messagePart;
};

class ReplyThatFails : public CallFixture, public ::testing::WithParamInterface<FailingReply> {};

// Each case gets a fresh fixture, so the server's queue holds only this one reply; reaching FAIL
// means the call returned instead of throwing.
TEST_P(ReplyThatFails, FailsTheCallWithAClearMessage) {
    server_.Enqueue(GetParam().reply);
    try {
        Call(Profile::PerCall, "GetUsers", "<GetUsers/>");
        FAIL() << "the call succeeded";
    } catch (const CallError& error) {
        EXPECT_EQ(error.Kind(), GetParam().kind) << error.what();
        EXPECT_NE(std::string(error.what()).find(GetParam().messagePart), std::string::npos)
            << error.what();
    }
}

const std::string kWellFormed(kSuccessReply);

// Redirects are refused even when their body is well-formed, and the message names the Location or
// the status line. A non-2xx status wins over a readable body. A 200 whose body does not parse,
// such as HTML with an unclosed br, is BadReply. A close with no bytes, or Content-Length 500
// followed by only the 7 bytes of "<Reply>", is ConnectionBroken naming the host. XML without any
// status line is BadReply.
INSTANTIATE_TEST_SUITE_P(
    Replies, ReplyThatFails,
    ::testing::Values(
        FailingReply{"Found",
                     ScriptedReply::Http(302, "Found", kWellFormed,
                                         {"Location: https://elsewhere.example/GetUsers"}),
                     FailureKind::RedirectRefused, "https://elsewhere.example/GetUsers"},
        FailingReply{"MovedPermanently",
                     ScriptedReply::Http(301, "Moved Permanently", "", {"Location: /Other"}),
                     FailureKind::RedirectRefused, "301 Moved Permanently"},
        FailingReply{"ServerError", ScriptedReply::Http(500, "Internal Server Error", kWellFormed),
                     FailureKind::HttpStatus, "500 Internal Server Error"},
        FailingReply{"NotFound", ScriptedReply::Http(404, "Not Found", ""), FailureKind::HttpStatus,
                     "404"},
        FailingReply{"PlainText", ScriptedReply::Http(200, "OK", "Service unavailable"),
                     FailureKind::BadReply, "could not be read"},
        FailingReply{"HtmlPage",
                     ScriptedReply::Http(200, "OK", "<html><body><p>Welcome<br></body></html>"),
                     FailureKind::BadReply, "could not be read"},
        FailingReply{"EmptyBody", ScriptedReply::Http(200, "OK", ""), FailureKind::BadReply,
                     "could not be read"},
        FailingReply{"ClosedWithoutReply", ScriptedReply::Raw(""), FailureKind::ConnectionBroken,
                     "127.0.0.1"},
        FailingReply{"CutShort",
                     ScriptedReply::Raw("HTTP/1.0 200 OK\r\nContent-Length: 500\r\n\r\n<Reply>"),
                     FailureKind::ConnectionBroken, "127.0.0.1"},
        FailingReply{"NotHttp", ScriptedReply::Raw("<Reply><isSuccess>1</isSuccess></Reply>"),
                     FailureKind::BadReply, "did not answer in HTTP"}),
    [](const auto& test) { return std::string(test.param.name); });

// Unlike the HtmlPage case, well-formed HTML parses, and the text/html content type does not
// reject it.
TEST_F(CallFixture, AWellFormedHtmlPageIsReturnedAsADocument) {
    server_.Enqueue(ScriptedReply::Http(200, "OK", "<html><body><p>Welcome</p></body></html>",
                                        {"Content-Type: text/html"}));
    const auto reply = Call(Profile::PerCall, "GetUsers", "<GetUsers/>");
    EXPECT_STREQ(reply.document_element().name(), "html");
}

// The interim 100 reply is passed over, and the 200 that follows in the same stream supplies the
// document.
TEST_F(CallFixture, AnInterimContinueIsSkipped) {
    server_.Enqueue(
        ScriptedReply::Raw("HTTP/1.1 100 Continue\r\n\r\n"
                           "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\n\r\n"
                           "<Reply><isSuccess>1</isSuccess><userid>7</userid></Reply>"));
    const auto reply = Call(Profile::PerCall, "Login", "<Login/>");
    EXPECT_STREQ(reply.document_element().child_value("userid"), "7");
}

// With no Content-Length on HTTP/1.0, the body runs until the server closes, so the whole element
// arrives.
TEST_F(CallFixture, ABodyEndedByClosingTheConnectionIsRead) {
    server_.Enqueue(
        ScriptedReply::Raw("HTTP/1.0 200 OK\r\n\r\n<Reply><isSuccess>0</isSuccess></Reply>"));
    const auto reply = Call(Profile::PerCall, "Login", "<Login/>");
    EXPECT_STREQ(reply.document_element().child_value("isSuccess"), "0");
}

// The XML declaration and CRLFs must come back byte for byte, so this path does not re-serialise a
// parsed document.
TEST_F(CallFixture, ReportDataComesBackAsTheBytesSent) {
    const std::string packet =
        "<?xml version=\"1.0\" standalone=\"yes\"?>\r\n<DATAPACKET Version=\"2.0\"/>\r\n";
    server_.Enqueue(ScriptedReply::Http(200, "OK", packet));
    // The second reply has the same body but status 500, so the same client must throw rather than
    // return the bytes.
    server_.Enqueue(ScriptedReply::Http(500, "Internal Server Error", packet));
    service::Client client(Profile::PerCall, environment_);

    EXPECT_EQ(service::CallServiceForBytes(client, "127.0.0.1", Port(), "ReportCashBook",
                                           "<ReportCashBook/>"),
              packet);
    EXPECT_THROW(service::CallServiceForBytes(client, "127.0.0.1", Port(), "ReportCashBook",
                                              "<ReportCashBook/>"),
                 CallError);
}

// The limit is lowered to 64, while the body is 7 + 200 + 8 = 215 bytes; only maxReplyBytes
// changes, and the other limits are kept.
TEST_F(CallFixture, AReplyLargerThanTheLimitFails) {
    auto limits = environment_.Limits();
    limits.maxReplyBytes = 64;
    environment_.SetLimits(limits);
    server_.Enqueue(ScriptedReply::Xml("<Reply>" + std::string(200, 'x') + "</Reply>"));
    try {
        Call(Profile::PerCall, "ReportCashBook", "<ReportCashBook/>");
        FAIL() << "the call succeeded";
    } catch (const CallError& error) {
        EXPECT_EQ(error.Kind(), FailureKind::ReplyTooLarge) << error.what();
    }
}

}  // namespace
}  // namespace service_test
