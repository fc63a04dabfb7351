/*
 * Exercises the login window TForm3 against the fixture's scripted server. The starting height and
 * focus depend on whether gen.dat holds a saved server. A successful login fills the Tdata session
 * and rewrites gen.dat. A table of odd replies checks which ones succeed and what text each
 * failure shows. A refused login leaves the earlier session untouched. Message boxes are read from
 * the recorder rather than shown.
 */
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "tests/ui/client_fixture.hpp"
#include "ui/main/Loginformf.hpp"
#include "wire/reply.hpp"

namespace {

using test_support::ClientFixture;
using test_support::ScriptedReply;

// Carries userid 3, sessionid 5e55 and two role names, which the success test below expects to
// find in the session.
const char* kLoginReply =
    "<Login><isSuccess>1</isSuccess><userid>3</userid><sessionid>5e55</sessionid>"
    "<Roles><Role><name>MANAGE_USERS</name></Role><Role><name>NEW_DEBIT_VOUCHER</name></Role></Roles></Login>";

class LoginWindowTest : public ClientFixture {
protected:
    // Turns off delete-on-close, so accepting the dialog does not delete the window. The
    // unique_ptr stays its only owner, and the result can still be read afterwards.
    LoginWindowTest() { login_->setAttribute(Qt::WA_DeleteOnClose, false); }

    QLineEdit* Box(const char* name) { return login_->findChild<QLineEdit*>(QString::fromLatin1(name)); }
    void Fill(const QString& user, const QString& password, const QString& host, const QString& port) {
        Box("Username")->setText(user);
        Box("password")->setText(password);
        // The host goes in IP_txt and the port in Database_txt, matching the Host and Database
        // elements of gen.dat.
        Box("IP_txt")->setText(host);
        Box("Database_txt")->setText(port);
    }
    void WriteGenDat(const QByteArray& text) {
        // The fixture only names the config folder, so it is created here before gen.dat is
        // written.
        QDir().mkpath(context_.configDir);
        QFile file(GenDatPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    void Show() {
        login_->show();
        // Activates the window and waits for it, so focusWidget reflects the window's own initial
        // focus choice.
        QApplication::setActiveWindow(login_.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(login_.get()));
    }

    std::unique_ptr<ui::TForm3> login_ = std::make_unique<ui::TForm3>(context_, nullptr);
};

TEST_F(LoginWindowTest, FirstRunOpensExpandedWithTheFocusOnTheServer) {
    Show();
    EXPECT_EQ(login_->height(), ui::TForm3::kExpandedHeight);
    EXPECT_EQ(login_->findChild<QPushButton*>("Button1")->text(), "Options <<");
    EXPECT_EQ(QApplication::focusWidget(), Box("IP_txt"));
    EXPECT_EQ(login_->windowTitle(), "Login");
}

TEST_F(LoginWindowTest, RemembersTheServerAndOpensCollapsed) {
    WriteGenDat("<?xml version=\"1.0\" encoding=\"UTF-8\"?><db><Host>books.example</Host><Database>8443</Database></db>");
    Show();
    EXPECT_EQ(Box("IP_txt")->text(), "books.example");
    EXPECT_EQ(Box("Database_txt")->text(), "8443");
    // When collapsed, the server boxes take NoFocus, so Tab cannot reach hidden fields. Clicking
    // Button1 expands the window and gives them StrongFocus again.
    EXPECT_EQ(login_->height(), ui::TForm3::kCollapsedHeight);
    EXPECT_EQ(Box("IP_txt")->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(QApplication::focusWidget(), Box("Username"));
    QTest::mouseClick(login_->findChild<QPushButton*>("Button1"), Qt::LeftButton);
    EXPECT_EQ(login_->height(), ui::TForm3::kExpandedHeight);
    EXPECT_EQ(Box("IP_txt")->focusPolicy(), Qt::StrongFocus);
}

TEST_F(LoginWindowTest, AnUnreadableSettingsFileIsReportedAndTheWindowStillOpens) {
    // An empty Database element makes the read fail with an error box. The Host read before it is
    // still applied, and the window still opens collapsed.
    WriteGenDat("<db><Host>books.example</Host><Database></Database></db>");
    Show();
    ASSERT_EQ(dialogs_.shown.size(), 1u);
    EXPECT_EQ(dialogs_.shown[0].icon, ui::MessageIcon::Error);
    EXPECT_EQ(dialogs_.shown[0].text, "Element \"Database\" is empty.");
    EXPECT_EQ(Box("IP_txt")->text(), "books.example");
    EXPECT_EQ(login_->height(), ui::TForm3::kCollapsedHeight);
}

TEST_F(LoginWindowTest, ASuccessfulLoginFillsTheSessionAndWritesTheSettings) {
    QSignalSpy notified(login_.get(), &ui::TForm3::LoginSucceeded);
    server_.Enqueue(ScriptedReply::Xml(kLoginReply));
    Fill("admin", "pa=ss word", "127.0.0.1", QString::fromStdString(Port()));
    // Blanks the session host, so the check below proves that a successful login copies the host
    // from the box.
    data_.SetHost("");
    QTest::mouseClick(login_->findChild<QPushButton*>("BitBtn1"), Qt::LeftButton);

    EXPECT_TRUE(dialogs_.shown.empty()) << dialogs_.Texts().join("|").toStdString();
    EXPECT_EQ(notified.count(), 1);
    EXPECT_EQ(login_->result(), QDialog::Accepted);
    EXPECT_EQ(data_.Host(), "127.0.0.1");
    EXPECT_EQ(data_.Port(), Port());
    EXPECT_EQ(data_.UserName(), "admin");
    EXPECT_EQ(data_.UserId(), "3");
    EXPECT_EQ(data_.SessionId(), "5e55");
    EXPECT_EQ(data_.RoleNames(), (std::vector<std::string>{"MANAGE_USERS", "NEW_DEBIT_VOUCHER"}));

    const auto request = server_.Requests().at(0);
    EXPECT_EQ(request.requestLine, "POST /Login HTTP/1.0");
    // The user name goes out unchanged. From the password value onward, spaces and "<" ">" are
    // encoded, while "=" stays.
    EXPECT_EQ(request.body, "<Login><user>admin</user><password>pa=ss%20word%3C/password%3E%3C/Login%3E");
    // The recorder's answer trusts the self-signed certificate after a single question.
    EXPECT_EQ(dialogs_.trustQuestions.size(), 1);  // the self-signed test server, trusted once

    QFile saved(GenDatPath());
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const auto bytes = saved.readAll();
    // After success, gen.dat must hold a db root with the host and port that were just used.
    auto doc = wire::ParseXml(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    EXPECT_STREQ(doc.document_element().name(), "db");
    EXPECT_EQ(wire::ReadChildText(doc.document_element(), "Host"), "127.0.0.1");
    EXPECT_EQ(wire::ReadChildText(doc.document_element(), "Database"), Port());
}

struct OddReply {
    const char* name;
    ScriptedReply reply;
    const char* shown;  // the failure display's text; empty when the login succeeds silently
    bool succeeds;
};

class LoginReplies : public LoginWindowTest, public testing::WithParamInterface<OddReply> {};

TEST_P(LoginReplies, AreJudgedAsTheServiceRulesSay) {
    data_.SetSessionId("before");
    server_.Enqueue(GetParam().reply);
    Fill("u", "p", "127.0.0.1", QString::fromStdString(Port()));
    login_->BitBtn1Click();
    EXPECT_EQ(login_->result() == QDialog::Accepted, GetParam().succeeds);
    // An empty shown text means no box is expected at all.
    if (*GetParam().shown) {
        ASSERT_EQ(dialogs_.shown.size(), 1u);
        EXPECT_TRUE(dialogs_.shown[0].text.contains(QString::fromUtf8(GetParam().shown))) << dialogs_.shown[0].text.toStdString();
        EXPECT_EQ(dialogs_.shown[0].caption, "Quillmark");
        // Failures here are shown with no icon and the Quillmark caption.
        EXPECT_EQ(dialogs_.shown[0].icon, ui::MessageIcon::None);
    } else {
        EXPECT_TRUE(dialogs_.shown.empty());
    }
    if (!GetParam().succeeds) {
        // gen.dat is only written on success, so no failure case may leave one behind.
        EXPECT_FALSE(QFile::exists(GenDatPath()));
    }
}

// The first isSuccess decides the result, so "0" followed by "1" is refused with "No.". The word
// "yes" is taken as success. Each missing element is named in the failure text. An HTML page or
// non-XML text "could not be read". A 500 status is reported with its code, and a 302 is reported
// as a redirect rather than followed. Each instance is named by its name field.
INSTANTIATE_TEST_SUITE_P(
    Login, LoginReplies,
    testing::Values(
        OddReply{"Refused", ScriptedReply::Xml("<Login><isSuccess>0</isSuccess><error>Invalid user name or password.</error></Login>"),
                 "Invalid user name or password.", false},
        OddReply{"FirstIsSuccessCounts", ScriptedReply::Xml("<Login><isSuccess>0</isSuccess><isSuccess>1</isSuccess><error>No.</error></Login>"),
                 "No.", false},
        OddReply{"WordCountsAsSuccess", ScriptedReply::Xml("<Login><isSuccess>yes</isSuccess><userid>1</userid></Login>"), "", true},
        OddReply{"MissingError", ScriptedReply::Xml("<Login><isSuccess>0</isSuccess></Login>"), "Element \"error\" is missing.", false},
        OddReply{"MissingIsSuccess", ScriptedReply::Xml("<Login><userid>1</userid></Login>"), "Element \"isSuccess\" is missing.", false},
        OddReply{"MissingUserId", ScriptedReply::Xml("<Login><isSuccess>1</isSuccess></Login>"), "Element \"userid\" is missing.", false},
        OddReply{"HtmlPage", ScriptedReply::Http(200, "OK", "<html><body><p>Log in<br></body></html>"), "could not be read", false},
        OddReply{"ServerError", ScriptedReply::Http(500, "Internal Server Error", "boom"), "500", false},
        OddReply{"Redirect", ScriptedReply::Http(302, "Found", "", {"Location: https://elsewhere.example/"}), "redirect", false},
        OddReply{"NotXml", ScriptedReply::Xml("isSuccess=1"), "could not be read", false}),
    [](const auto& param) { return std::string(param.param.name); });

// A refused login must keep the session id, host and existing roles exactly as they were before.
TEST_F(LoginWindowTest, AFailedLoginLeavesTheSessionAsItWas) {
    data_.SetSessionId("keep");
    data_.AddRole("KEEP");
    server_.Enqueue(ScriptedReply::Xml("<Login><isSuccess>0</isSuccess><error>Invalid user name or password.</error></Login>"));
    Fill("u", "wrong", "127.0.0.1", QString::fromStdString(Port()));
    const std::string hostBefore = data_.Host();
    login_->BitBtn1Click();
    EXPECT_EQ(data_.SessionId(), "keep");
    EXPECT_EQ(data_.Host(), hostBefore);
    EXPECT_TRUE(data_.HasRole("KEEP"));
}

}  // namespace
