// The client's session windows against a real quillmark-server over HTTPS.
#include <QLineEdit>
#include <QPushButton>

#include "tests/support/https_client.hpp"
#include "tests/support/temp_server.hpp"
#include "tests/ui/client_fixture.hpp"
#include "ui/main/Changepassf.hpp"
#include "ui/main/Loginformf.hpp"
#include "ui/main/Mainformf.hpp"
#include "wire/reply.hpp"

namespace {

using test_support::ClientFixture;
using test_support::TempServer;

// Starts a temporary server against the test PostgreSQL URL, builds a main window, and keeps an
// admin session for setup calls.
class RealServerTest : public ClientFixture {
protected:
    // Fills the login window and presses Login, as a user would.
    int LogIn(ui::TForm3& login, const char* user, const char* password) {
        login.findChild<QLineEdit*>("Username")->setText(QString::fromUtf8(user));
        login.findChild<QLineEdit*>("password")->setText(QString::fromUtf8(password));
        // Loopback address, with the server's port in the field named Database_txt, so the login
        // reaches the temporary server.
        login.findChild<QLineEdit*>("IP_txt")->setText("127.0.0.1");
        login.findChild<QLineEdit*>("Database_txt")->setText(QString::number(books_.Port()));
        // The outcome is read right after the click, so the login must finish inside it; Accepted
        // means success.
        login.findChild<QPushButton*>("BitBtn1")->click();
        return login.result();
    }

    // Runs a request as admin straight against the service, to set the books up.
    pugi::xml_document Admin(const std::string& path, const std::string& body) {
        // The admin session is made once, by a direct Login call, and reused by later setup
        // requests in the same test.
        if (adminSession_.empty()) {
            auto reply = test_support::Call(books_.Port(), "/Login",
                                            std::string("<Login><user>admin</user><password>") +
                                                TempServer::kAdminPassword + "</password></Login>");
            adminSession_ = wire::ReadChildText(reply.document_element(), "sessionid");
        }
        // The body is wrapped in an element named after the path, with the session id first.
        auto reply = test_support::Call(books_.Port(), "/" + path, "<" + path + "><sessionid>" + adminSession_ + "</sessionid>" + body + "</" + path + ">");
        // A failed setup step is reported with the server's error text but does not stop the test.
        EXPECT_STREQ(reply.document_element().child_value("isSuccess"), "1") << path << ": "
                                                                             << reply.document_element().child_value("error");
        return reply;
    }

    // Members are built in declaration order: the server first, so its port exists before any
    // login, and the main window last.
    TempServer books_{test_support::TestPostgresUrl()};
    std::string adminSession_;
    ui::TForm2 main_{context_};
};

// A wrong password must fail with the server's message and leave no roles. The right one must fill
// in the user, the session, the roles and the company header the admin set beforehand.
TEST_F(RealServerTest, LoginFillsTheSessionAndRefreshesTheHeader) {
    Admin("ModifyOptions", "<Options><companyname>Acme &amp; Sons</companyname><address>1 Mall Road\nLahore</address>"
                           "<acccash>1-1-1</acccash><acccashbank></acccashbank><accreceiveable></accreceiveable>"
                           "<accpayable></accpayable></Options>");
    ui::TForm3 login(context_, &main_);
    // It is a stack object reused for both attempts, so it must not delete itself when closed.
    login.setAttribute(Qt::WA_DeleteOnClose, false);
    // A direct connection, so the main window handles the success inside the click, before the
    // checks run.
    QObject::connect(&login, &ui::TForm3::LoginSucceeded, &main_, &ui::TForm2::LoginSucceeded, Qt::DirectConnection);

    EXPECT_NE(LogIn(login, "admin", "wrong password"), QDialog::Accepted);
    EXPECT_EQ(dialogs_.Texts(), QStringList{"Invalid user name or password."});
    EXPECT_TRUE(data_.RoleNames().empty());

    dialogs_.Clear();
    EXPECT_EQ(LogIn(login, "admin", TempServer::kAdminPassword), QDialog::Accepted);
    EXPECT_TRUE(dialogs_.shown.empty()) << dialogs_.Texts().join("|").toStdString();
    EXPECT_EQ(data_.UserName(), "admin");
    EXPECT_EQ(data_.SessionId().size(), 64u);
    EXPECT_TRUE(data_.HasRole("MANAGE_USERS"));
    EXPECT_TRUE(data_.HasRole("CREATE_ACCOUNTS"));
    EXPECT_TRUE(main_.LoggedIn());
    EXPECT_EQ(data_.CompanyName(), "Acme & Sons");
    EXPECT_EQ(data_.CompanyAddress(), "1 Mall Road\nLahore");
}

// Logging in as the clerk after admin must replace the held roles rather than add to them.
TEST_F(RealServerTest, ASecondLoginReplacesTheRoles) {
    // The clerk is created with no roles given, so any admin role left over would show.
    Admin("CreateUser", "<username>clerk</username><fullname>Clerk</fullname><password>clerk-password</password><isenabled>1</isenabled>");
    ui::TForm3 first(context_, nullptr);
    first.setAttribute(Qt::WA_DeleteOnClose, false);
    ASSERT_EQ(LogIn(first, "admin", TempServer::kAdminPassword), QDialog::Accepted);
    ASSERT_TRUE(data_.HasRole("MANAGE_USERS"));
    ui::TForm3 second(context_, nullptr);
    second.setAttribute(Qt::WA_DeleteOnClose, false);
    ASSERT_EQ(LogIn(second, "clerk", "clerk-password"), QDialog::Accepted) << dialogs_.Texts().join("|").toStdString();
    EXPECT_EQ(data_.UserName(), "clerk");
    EXPECT_FALSE(data_.HasRole("MANAGE_USERS"));
}

// A wrong old password is refused with one message and the dialog is not accepted. The right one
// is accepted, and after that only the new password logs in.
TEST_F(RealServerTest, ChangePasswordThenLogInWithTheNewOne) {
    ui::TForm3 login(context_, nullptr);
    login.setAttribute(Qt::WA_DeleteOnClose, false);
    ASSERT_EQ(LogIn(login, "admin", TempServer::kAdminPassword), QDialog::Accepted);

    ui::TForm9 change(context_, nullptr);
    // Puts the new value in both the new and confirm fields, then presses the button through its
    // slot.
    auto fill = [&](const char* oldPassword, const char* newPassword) {
        change.findChild<QLineEdit*>("oldpassword")->setText(QString::fromUtf8(oldPassword));
        change.findChild<QLineEdit*>("newpassword")->setText(QString::fromUtf8(newPassword));
        change.findChild<QLineEdit*>("confirmpassword")->setText(QString::fromUtf8(newPassword));
        change.BitBtn1Click();
    };
    // The new password holds an equals sign and a space, which must reach the server unchanged for
    // the later login to work.
    fill("not the password", "new=pass word");
    ASSERT_EQ(dialogs_.shown.size(), 1u);
    EXPECT_NE(change.result(), QDialog::Accepted);
    dialogs_.Clear();
    fill(TempServer::kAdminPassword, "new=pass word");
    EXPECT_TRUE(dialogs_.shown.empty()) << dialogs_.Texts().join("|").toStdString();
    EXPECT_EQ(change.result(), QDialog::Accepted);

    ui::TForm3 again(context_, nullptr);
    again.setAttribute(Qt::WA_DeleteOnClose, false);
    // The same dialog is used twice: first with the old password, which must now fail, then, with
    // the message cleared, with the new one.
    EXPECT_NE(LogIn(again, "admin", TempServer::kAdminPassword), QDialog::Accepted);
    dialogs_.Clear();
    EXPECT_EQ(LogIn(again, "admin", "new=pass word"), QDialog::Accepted);
}

TEST_F(RealServerTest, AnExpiredSessionIsRenewedInPlace) {
    // When a call finds the session expired, the client offers the main window's login.
    service_.SetOfferLogin([this](QWidget* window) { return main_.OfferLogin(window); });
    ui::TForm3 login(context_, nullptr);
    login.setAttribute(Qt::WA_DeleteOnClose, false);
    ASSERT_EQ(LogIn(login, "admin", TempServer::kAdminPassword), QDialog::Accepted);
    const std::string firstSession = data_.SessionId();

    books_.AdvanceClock(3 * 3600);  // past the idle time
    // Answers the offered login window by logging in again; any other modal dialog is rejected.
    onModal_ = [this](QDialog& dialog) {
        auto* offered = qobject_cast<ui::TForm3*>(&dialog);
        return offered ? LogIn(*offered, "admin", TempServer::kAdminPassword) : int(QDialog::Rejected);
    };
    dialogs_.Clear();
    // The call carries the expired id. One login window must be offered, a new session id stored,
    // and the call must then succeed.
    auto reply = service_.Call(nullptr, ui::Client::PerCall, "GetUsers",
                               "<GetUsers><sessionid>" + data_.SessionId() + "</sessionid></GetUsers>");
    EXPECT_EQ(modalWindows_, QStringList{"TForm3"});
    EXPECT_NE(data_.SessionId(), firstSession);
    EXPECT_STREQ(reply.document_element().child_value("isSuccess"), "1");
}

// The session ends on the server when the program closes, and when a new login replaces it.
TEST_F(RealServerTest, ClosingTheProgramAndLoggingInAgainEndTheOldSession) {
    // Asks the server directly for the options under a given session id; an errorcode of
    // SESSION_EXPIRED marks a session the server has ended.
    const auto optionsWith = [this](const std::string& session) {
        return test_support::Call(books_.Port(), "/GetOptions", "<GetOptions><sessionid>" + session + "</sessionid></GetOptions>");
    };
    ui::TForm3 first(context_, nullptr);
    first.setAttribute(Qt::WA_DeleteOnClose, false);
    ASSERT_EQ(LogIn(first, "admin", TempServer::kAdminPassword), QDialog::Accepted);
    const std::string replaced = data_.SessionId();
    onModal_ = [this](QDialog& dialog) {
        auto* login = qobject_cast<ui::TForm3*>(&dialog);
        return login ? LogIn(*login, "admin", TempServer::kAdminPassword) : int(QDialog::Rejected);
    };
    // Opens the login window modally, and onModal_ logs in again; the session it replaces must end
    // on the server.
    main_.LogoutLogin1Click();
    const std::string last = data_.SessionId();
    ASSERT_NE(last, replaced);
    EXPECT_STREQ(optionsWith(replaced).document_element().child_value("errorcode"), "SESSION_EXPIRED");
    EXPECT_STREQ(optionsWith(last).document_element().child_value("isSuccess"), "1");

    // Closing the main window must end the current session too, without showing any message.
    main_.close();
    EXPECT_STREQ(optionsWith(last).document_element().child_value("errorcode"), "SESSION_EXPIRED");
    EXPECT_TRUE(dialogs_.shown.empty()) << dialogs_.Texts().join("|").toStdString();
}

}  // namespace
