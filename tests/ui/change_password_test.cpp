/*
 * Drives the change-password window TForm9 through BitBtn1Click. An empty old or new password, or
 * a confirmation that differs, is refused with an Information box before any connection is made. A
 * filled form posts /ChangePassword on the fixture's client and accepts the dialog on isSuccess 1.
 * A refusal shows the server's error text, and any other answer keeps the window open with its
 * fields.
 */
#include <QLineEdit>
#include <QPushButton>

#include "tests/ui/client_fixture.hpp"
#include "ui/main/Changepassf.hpp"

namespace {

using test_support::ClientFixture;
using test_support::ScriptedReply;

class ChangePasswordTest : public ClientFixture {
protected:
    // Looks up the boxes by object name. A renamed box makes findChild return null, and the test
    // crashes at that point.
    void Fill(const char* oldPassword, const char* newPassword, const char* confirm) {
        window_.findChild<QLineEdit*>("oldpassword")->setText(QString::fromUtf8(oldPassword));
        window_.findChild<QLineEdit*>("newpassword")->setText(QString::fromUtf8(newPassword));
        window_.findChild<QLineEdit*>("confirmpassword")->setText(QString::fromUtf8(confirm));
    }
    ui::TForm9 window_{context_, nullptr};
};

TEST_F(ChangePasswordTest, LocalChecksSendNothing) {
    // The last case differs only in letter case, so the confirmation check must compare
    // case-sensitively.
    struct Case {
        const char* oldPassword;
        const char* newPassword;
        const char* confirm;
        const char* message;
    } cases[] = {
        {"old", "", "", "Invalid data"},
        {"", "new", "new", "Invalid data"},
        {"old", "new", "", "Password confirmation failed."},
        {"old", "new", "NEW", "Password confirmation failed."},
    };
    for (const auto& c : cases) {
        // Clears the recorder before each case, so each case must produce exactly one box.
        dialogs_.Clear();
        Fill(c.oldPassword, c.newPassword, c.confirm);
        window_.BitBtn1Click();
        ASSERT_EQ(dialogs_.shown.size(), 1u);
        EXPECT_EQ(dialogs_.shown[0].text, c.message);
        EXPECT_EQ(dialogs_.shown[0].caption, "Information");
    }
    // No connection at all proves that every refusal above came from the local checks.
    EXPECT_EQ(server_.ConnectionsAccepted(), 0);
}

TEST_F(ChangePasswordTest, SendsOnTheSharedClientAndClosesOnSuccess) {
    data_.SetSessionId("abc");
    server_.Enqueue(ScriptedReply::Xml("<ChangePassword><isSuccess>1</isSuccess></ChangePassword>"));
    // A new password of three spaces passes the local checks, and the "=" in the old password is
    // sent as it is.
    Fill("old=1", "   ", "   ");
    window_.BitBtn1Click();
    EXPECT_TRUE(dialogs_.shown.empty());
    EXPECT_EQ(window_.result(), QDialog::Accepted);
    const auto request = server_.Requests().at(0);
    EXPECT_EQ(request.requestLine, "POST /ChangePassword HTTP/1.0");
    EXPECT_EQ(request.Header("User-Agent"), "Mozilla/3.0");
    // The session id goes out unchanged. From the old password's value onward, "<", ">" and spaces
    // are percent-encoded, while "=" and "/" pass through.
    EXPECT_EQ(request.body, "<ChangePassword><sessionid>abc</sessionid><oldpassword>old=1%3C/oldpassword%3E"
                            "%3Cnewpassword%3E%20%20%20%3C/newpassword%3E%3C/ChangePassword%3E");
}

TEST_F(ChangePasswordTest, RefusalAndOtherAnswersKeepTheWindowOpen) {
    server_.Enqueue(ScriptedReply::Xml("<ChangePassword><isSuccess>0</isSuccess><error>The current password is wrong.</error></ChangePassword>"));
    // isSuccess 2 is neither success nor refusal. After the second click no further box appears
    // and the dialog is not accepted.
    server_.Enqueue(ScriptedReply::Xml("<ChangePassword><isSuccess>2</isSuccess></ChangePassword>"));
    Fill("old", "newpassword", "newpassword");
    window_.BitBtn1Click();
    EXPECT_EQ(dialogs_.Texts(), QStringList{"The current password is wrong."});
    window_.BitBtn1Click();
    EXPECT_EQ(dialogs_.shown.size(), 1u);
    EXPECT_NE(window_.result(), QDialog::Accepted);
    EXPECT_EQ(window_.findChild<QLineEdit*>("newpassword")->text(), "newpassword");
}

}  // namespace
