/*
 * Tests of the service caller against the fixture's scripted server. They cover a session that has
 * expired, which leads either to a new login and the same request sent again or to the refusal
 * being handed back. They also cover a certificate that the user refuses, the wording of the trust
 * question, and input being held back while a call waits, until a Cancel button ends the call.
 * Each test queues its scripted replies in the order the calls will use them, and checks the
 * server's recorded requests afterwards.
 */
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "service/call_error.hpp"
#include "service/trust_store.hpp"
#include "tests/ui/client_fixture.hpp"
#include "ui/common/BusyPump.hpp"

namespace {

using test_support::ClientFixture;
using test_support::ScriptedReply;

// A refusal carrying the SESSION_EXPIRED error code, shared by the two session tests.
const char* kExpired =
    "<GetUsers><isSuccess>0</isSuccess><error>Your session has expired. Please log in again.</error>"
    "<errorcode>SESSION_EXPIRED</errorcode></GetUsers>";

TEST_F(ClientFixture, AnExpiredSessionOffersTheLoginAndSendsAgain) {
    data_.SetSessionId("0ld");
    int offers = 0;
    // The login offer installs a new session id and accepts, which is why the request is sent a
    // second time.
    service_.SetOfferLogin([&](QWidget*) {
        ++offers;
        data_.SetSessionId("9e3");
        return true;
    });
    server_.Enqueue(ScriptedReply::Xml(kExpired));
    server_.Enqueue(ScriptedReply::Xml("<GetUsers><isSuccess>1</isSuccess></GetUsers>"));
    const auto reply = service_.Call(nullptr, ui::Client::PerCall, "GetUsers",
                                     "<GetUsers><sessionid>0ld</sessionid><x>0ld</x></GetUsers>");
    EXPECT_EQ(offers, 1);
    EXPECT_STREQ(reply.document_element().child_value("isSuccess"), "1");
    ASSERT_EQ(server_.Requests().size(), 2u);
    // Only the sessionid element takes the new id: the <x> element keeps its "0ld", so the request
    // is not changed by a plain text replacement.
    EXPECT_EQ(server_.Requests()[1].body, "<GetUsers><sessionid>9e3</sessionid><x>0ld</x></GetUsers>");
}

TEST_F(ClientFixture, AnExpiredSessionWithoutANewLoginReturnsTheRefusal) {
    // The login offer is declined, so the expired reply is returned as it came and no second
    // request is sent.
    service_.SetOfferLogin([](QWidget*) { return false; });
    server_.Enqueue(ScriptedReply::Xml(kExpired));
    const auto reply = service_.Call(nullptr, ui::Client::PerCall, "GetUsers", "<GetUsers><sessionid>x</sessionid></GetUsers>");
    EXPECT_STREQ(reply.document_element().child_value("errorcode"), "SESSION_EXPIRED");
    EXPECT_EQ(server_.Requests().size(), 1u);
}

TEST_F(ClientFixture, ARefusedCertificateEndsTheCall) {
    // The dialog stub answers no to the certificate question, so the call ends with a CallError
    // before anything succeeds.
    dialogs_.trustCertificates = false;
    EXPECT_THROW(service_.Call(nullptr, ui::Client::PerCall, "GetOptions", "<GetOptions/>"), service::CallError);
    EXPECT_EQ(dialogs_.trustQuestions.size(), 1);
    EXPECT_TRUE(dialogs_.trustQuestions[0].contains(QString::fromStdString(certificate_.fingerprint)));
}

// The question names why the certificate failed, and warns harder where the server proved
// itself through an authority before.
TEST_F(ClientFixture, TheTrustQuestionGivesTheReasonAndWarnsHarderForAServerVerifiedBefore) {
    dialogs_.trustCertificates = false;
    EXPECT_THROW(service_.Call(nullptr, ui::Client::PerCall, "GetOptions", "<GetOptions/>"), service::CallError);
    ASSERT_EQ(dialogs_.trustAsked.size(), 1u);
    EXPECT_TRUE(dialogs_.trustAsked[0].reason.contains("self-signed")) << dialogs_.trustAsked[0].reason.toStdString();
    EXPECT_FALSE(dialogs_.trustAsked[0].verifiedBefore);
    EXPECT_TRUE(ui::TrustQuestionText(dialogs_.trustAsked[0]).contains(dialogs_.trustAsked[0].reason));

    // Records this host and port as verified through an authority in the trust store file. The
    // next question therefore reports verifiedBefore and uses the sharper warning wording.
    service::TrustStore((scratch_.Path() / "trusted.txt").string()).RecordVerified("127.0.0.1", server_.Port());
    EXPECT_THROW(service_.Call(nullptr, ui::Client::PerCall, "GetOptions", "<GetOptions/>"), service::CallError);
    ASSERT_EQ(dialogs_.trustAsked.size(), 2u);
    EXPECT_TRUE(dialogs_.trustAsked[1].verifiedBefore);
    const QString text = ui::TrustQuestionText(dialogs_.trustAsked[1]);
    const QString details = ui::TrustQuestionDetails(dialogs_.trustAsked[1]);
    EXPECT_TRUE(text.startsWith("Warning: the server 127.0.0.1:")) << text.toStdString();
    EXPECT_TRUE(text.contains("through a trusted authority before")) << text.toStdString();
    EXPECT_TRUE(details.contains("intercepting the connection")) << details.toStdString();
    EXPECT_TRUE(details.contains(QString::fromStdString(certificate_.fingerprint)));
}

TEST_F(ClientFixture, WhileACallWaitsInputIsHeldBackAndCancelEndsIt) {
    QLineEdit box;
    box.show();
    QApplication::setActiveWindow(&box);
    server_.Enqueue(ScriptedReply::Xml("<GetOptions><isSuccess>1</isSuccess></GetOptions>"));  // pins the certificate first
    service_.Call(nullptr, ui::Client::PerCall, "GetOptions", "<GetOptions/>");
    // Silence never answers, so the next call waits until it is cancelled.
    server_.Enqueue(ScriptedReply::Silence());

    bool typedDuringCall = false;
    bool cancelled = false;
    // Fires 200 ms into the waiting call. The keys it types must not reach the box, which the
    // check on box.text() at the end confirms.
    QTimer typing;
    typing.setSingleShot(true);
    QObject::connect(&typing, &QTimer::timeout, [&] {
        QTest::keyClicks(&box, "abc");
        typedDuringCall = true;
    });
    typing.start(200);
    // Polls every 100 ms, because the CancelCall button exists only while a call waits. The timer
    // stops after one click so it cannot cancel anything else.
    QTimer cancel;
    cancel.setInterval(100);
    QObject::connect(&cancel, &QTimer::timeout, [&] {
        for (auto* button : QApplication::allWidgets()) {
            if (button->objectName() == "CancelCall" && button->isVisible()) {
                static_cast<QPushButton*>(button)->click();
                cancelled = true;
                cancel.stop();
                return;
            }
        }
    });
    cancel.start();
    // The call can only end by throwing here; a return means the cancel never took effect.
    try {
        service_.Call(nullptr, ui::Client::PerCall, "GetOptions", "<GetOptions/>");
        ADD_FAILURE() << "the call returned";
    } catch (const service::CallError& failure) {
        EXPECT_EQ(failure.Kind(), service::FailureKind::Cancelled);
    }
    EXPECT_TRUE(typedDuringCall);
    EXPECT_TRUE(cancelled);
    // The "abc" typed during the call was held back, not queued for afterwards.
    EXPECT_EQ(box.text(), "");
    // Once the call is over, input flows again.
    QTest::keyClicks(&box, "ok");
    EXPECT_EQ(box.text(), "ok");
}

}  // namespace
