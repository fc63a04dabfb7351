/*
 * Drives the main window, a ui::TForm2 built on the fixture's context, by triggering its named
 * QAction objects and checking what the fixture records: message dialogs, modal window class
 * names, opened URLs and requests to a scripted server. Each test first sets roles, session data
 * or queued server replies, then triggers a command, then compares the records. Replies must be
 * enqueued in the order the window will ask for them, because each request takes the next one.
 */
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QTest>

#include "tests/ui/client_fixture.hpp"
#include "ui/main/Loginformf.hpp"
#include "ui/main/Mainformf.hpp"

namespace {

using test_support::ClientFixture;
using test_support::ScriptedReply;

// Adds the window under test and a helper that fires one of its actions by object name.
class MainWindowTest : public ClientFixture {
protected:
    // The action is looked up among the window's children by object name. ASSERT_NE returns only
    // from this helper, so the calling test goes on after a missing action, with a fatal failure
    // already recorded.
    void Trigger(const char* action) {
        auto* item = window_.findChild<QAction*>(QString::fromLatin1(action));
        ASSERT_NE(item, nullptr) << action;
        item->trigger();
    }
    // Built after the base fixture, so context_ is already set up when the window takes it.
    ui::TForm2 window_{context_};
};

// One gated command: the action's object name, and the roles that each open it on their own.
struct Gate {
    const char* action;
    std::vector<const char*> roles;  // any one of them opens the command
};

// First, every command must refuse with exactly one warning while only near-miss roles are held.
// Then each listed role, held alone, must get its command past the refusal.
TEST_F(MainWindowTest, EveryGatedCommandIsRefusedWithoutItsRole) {
    const Gate gates[] = {
        {"Options1", {"MANAGE_OPTIONS"}},          {"UsersManagement1", {"MANAGE_USERS"}},
        {"Backup1", {"BACKUP_DATABASE"}},          {"Restore1", {"RESTORE_DATABASE"}},
        {"ChartofAccounts1", {"VIEW_CHART_OF_ACCOUNTS", "CREATE_ACCOUNT", "MODIFY_ACCOUNT"}},
        {"DebitVoucher1", {"NEW_DEBIT_VOUCHER"}},  {"CreditVoucher1", {"NEW_CREDIT_VOUCHER"}},
        {"JournalVoucher1", {"NEW_JOURNAL_VOUCHER"}}, {"OpeningBalances1", {"OPENING_BALANCES"}},
        {"VoucherBook1", {"REPORT_VOUCHER_BOOK"}}, {"ChartofAccounts2", {"REPORT_CHART_OF_ACCOUNTS"}},
        {"AccountLedger1", {"REPORT_ACCOUNT_LEDGER"}}, {"CashBook1", {"REPORT_CASH_BOOK"}},
        {"rialBalance1", {"REPORT_TRIAL_BALANCE"}}, {"BalanceSheet1", {"REPORT_BALANCE_SHEET"}},
        {"AccountReceiveable1", {"REPORT_ACCOUNTS_RECEIVEABLE"}}, {"AccountsPayable1", {"REPORT_ACCOUNTS_PAYABLE"}},
        {"OpeningBalance1", {"REPORT_OPENING_BALANCES"}},
    };
    // Roles that look alike but are not the ones asked for.
    for (const char* lookalike : {"manage_options", "CREATE_ACCOUNTS", "MODIFY_ACCOUNTS", "REPORT_OPENING_BALANCE",
                                  "NEW_DEBIT_VOUCHER ", "REPORT_ACCOUNTS_RECEIVABLE"}) {
        // These differ in case, plural form, a trailing space or spelling, so role names must
        // match exactly for any of these to stay shut out.
        data_.AddRole(lookalike);
    }
    for (const auto& gate : gates) {
        // Cleared per command, so the count below sees only this command's dialogs.
        dialogs_.Clear();
        Trigger(gate.action);
        // Exactly one dialog, so a refusal followed by any further message also fails.
        ASSERT_EQ(dialogs_.shown.size(), 1u) << gate.action;
        EXPECT_EQ(dialogs_.shown[0].text, "Access Denied.") << gate.action;
        EXPECT_EQ(dialogs_.shown[0].caption, "Warning");
        // The refusal is captioned Warning yet carries the Information icon; both are pinned.
        EXPECT_EQ(dialogs_.shown[0].icon, ui::MessageIcon::Information);
    }
    for (const auto& gate : gates) {
        for (const char* role : gate.roles) {
            // Roles are reset for each role so that it is tested alone. The command may still show
            // other messages, so only the refusal text is ruled out.
            data_.ClearRoles();
            data_.AddRole(role);
            dialogs_.Clear();
            Trigger(gate.action);
            EXPECT_FALSE(dialogs_.Texts().contains("Access Denied.")) << gate.action << " with " << role;
        }
    }
}

// These commands run with no roles and no session.
TEST_F(MainWindowTest, UngatedCommandsWorkBeforeAnyLogin) {
    Trigger("ChangePassword1");
    Trigger("About1");
    Trigger("LogoutLogin1");
    // Each of the first three opens one modal window, recorded by class name in trigger order.
    EXPECT_EQ(modalWindows_, (QStringList{"TForm9", "TForm24", "TForm3"}));
    Trigger("Contents1");
    Trigger("VantorisNet1");
    // The next two commands each hand one URL to the opener; the contents page is a local file
    // ending in help/index.html.
    ASSERT_EQ(openedUrls_.size(), 2);
    EXPECT_TRUE(openedUrls_[0].toLocalFile().endsWith("help/index.html"));
    EXPECT_TRUE(dialogs_.shown.empty());
}

TEST_F(MainWindowTest, HelpWithoutABrowserSaysWhereItsPagesAre) {
    // With no browser, each help command must show one message naming the local help folder and
    // the page file.
    browserAvailable_ = false;
    for (const char* command : {"Contents1", "SystemBasics1", "AccountingBasics1", "VantorisNet1"}) {
        dialogs_.Clear();
        Trigger(command);
        ASSERT_EQ(dialogs_.shown.size(), 1u) << command;
        // The folder is the application directory plus help, with native separators, as the
        // message is expected to show it.
        const QString folder = QDir::toNativeSeparators(QDir(QCoreApplication::applicationDirPath()).filePath("help"));
        EXPECT_TRUE(dialogs_.shown[0].text.startsWith("The help could not be opened")) << command;
        EXPECT_TRUE(dialogs_.shown[0].text.contains(folder)) << dialogs_.shown[0].text.toStdString();
        // The page name comes from the last URL the window tried to open, so each command is
        // expected to record its URL even when no browser is available.
        EXPECT_TRUE(dialogs_.shown[0].text.contains(openedUrls_.back().fileName())) << command;
    }
}

// The command opens the login window, and the test never logs in, so the earlier session id and
// roles must be kept.
TEST_F(MainWindowTest, LogoutLoginClosedWithoutLoggingInKeepsTheSession) {
    data_.SetSessionId("first");
    data_.AddRole("MANAGE_USERS");
    Trigger("LogoutLogin1");
    EXPECT_TRUE(window_.LoggedIn());
    EXPECT_EQ(data_.SessionId(), "first");
    EXPECT_TRUE(data_.HasRole("MANAGE_USERS"));
}

// The first activation of the shown window opens a login window that is not modal. After it is
// closed, activating the main window again must not open another.
TEST_F(MainWindowTest, FirstActivationOpensTheLoginWindowOnce) {
    window_.show();
    QApplication::setActiveWindow(&window_);
    // Activation is asynchronous, so the test waits for it before asking for the login window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window_));
    // A QPointer, so the handle turns null rather than dangling if the login window is deleted.
    QPointer<ui::TForm3> login = window_.AutoLoginWindow();
    ASSERT_NE(login, nullptr);
    EXPECT_FALSE(login->isModal());
    login->close();
    // Lets the events queued by the close run before the window is activated again.
    QApplication::processEvents();
    QApplication::setActiveWindow(&window_);
    // Gives the second activation time to be handled before the checks.
    QTest::qWait(20);
    EXPECT_EQ(window_.AutoLoginWindow(), nullptr);
    // No login window may remain among the main window's children, so the closed one is gone and
    // no new one was made.
    EXPECT_TRUE(window_.findChildren<ui::TForm3*>().isEmpty());
}

// A successful GetOptions reply sets the company name and address. An HTTP failure changes nothing
// and shows nothing. A refused reply shows its error text and also changes nothing.
TEST_F(MainWindowTest, CompanyHeaderTakesNonEmptyValuesAndIgnoresFailures) {
    data_.SetCompanyName("Before");
    // The reply escapes the ampersand; the stored name must be unescaped, and the address must
    // keep its newline.
    server_.Enqueue(ScriptedReply::Xml("<GetOptions><isSuccess>1</isSuccess><companyname>Acme &amp; Sons</companyname>"
                                       "<address>1 Main St\nLahore</address></GetOptions>"));
    window_.LoadCompanyHeader();
    EXPECT_EQ(data_.CompanyName(), "Acme & Sons");
    EXPECT_EQ(data_.CompanyAddress(), "1 Main St\nLahore");
    // No session id is set, yet the request still carries an empty sessionid element.
    EXPECT_EQ(server_.Requests().back().body, "<GetOptions><sessionid></sessionid></GetOptions>");

    // Two replies for the two loads below, used in order.
    server_.Enqueue(ScriptedReply::Http(500, "Internal Server Error", "oops"));
    server_.Enqueue(ScriptedReply::Xml("<GetOptions><isSuccess>0</isSuccess><error>No session.</error></GetOptions>"));
    window_.LoadCompanyHeader();
    EXPECT_TRUE(dialogs_.shown.empty());
    window_.LoadCompanyHeader();
    // The refusal shows the server's error text as sent, and the name from the first load stays.
    EXPECT_EQ(dialogs_.Texts(), QStringList{"No session."});
    EXPECT_EQ(data_.CompanyName(), "Acme & Sons");
}

TEST_F(MainWindowTest, OptionsCommandRefreshesTheHeaderAfterwards) {
    data_.AddRole("MANAGE_OPTIONS");
    // The options window loads first; the refresh follows it, though the window was cancelled.
    server_.Enqueue(ScriptedReply::Xml("<GetOptions><isSuccess>1</isSuccess><companyname>Shown</companyname></GetOptions>"));
    // This name arrives only with a second GetOptions after the options window, so seeing it at
    // the end proves the refresh ran.
    server_.Enqueue(ScriptedReply::Xml("<GetOptions><isSuccess>1</isSuccess><companyname>Fresh</companyname></GetOptions>"));
    Trigger("Options1");
    EXPECT_EQ(modalWindows_, QStringList{"TForm4"});
    EXPECT_EQ(data_.CompanyName(), "Fresh");
    ASSERT_EQ(server_.Requests().size(), 2u);
    EXPECT_EQ(server_.Requests()[1].requestLine, "POST /GetOptions HTTP/1.0");
}

// Two roles, one for each command, and one queued success reply for each window's load request.
TEST_F(MainWindowTest, AccountCommandsOpenTheirWindows) {
    data_.AddRole("CREATE_ACCOUNT");
    data_.AddRole("OPENING_BALANCES");
    server_.Enqueue(ScriptedReply::Xml("<R><isSuccess>1</isSuccess></R>"));
    server_.Enqueue(ScriptedReply::Xml("<R><isSuccess>1</isSuccess></R>"));
    Trigger("ChartofAccounts1");
    Trigger("OpeningBalances1");
    // The chart opens TForm12 and the opening balances open TForm16, each after its own load
    // request.
    EXPECT_EQ(modalWindows_, (QStringList{"TForm12", "TForm16"}));
    ASSERT_EQ(server_.Requests().size(), 2u);
    EXPECT_EQ(server_.Requests()[0].requestLine, "POST /GetChartOfAccounts HTTP/1.0");
    EXPECT_EQ(server_.Requests()[1].requestLine, "POST /GetOpeningBalances HTTP/1.0");
    EXPECT_TRUE(dialogs_.shown.empty());
}

// Label3 is a link whose activation runs the debit voucher command. With no roles held, the
// refusal proves the command ran.
TEST_F(MainWindowTest, ShortcutLinksRunTheVoucherCommands) {
    auto* link = window_.findChild<QLabel*>(QStringLiteral("Label3"));
    ASSERT_NE(link, nullptr);
    EXPECT_TRUE(link->text().contains("Create New Debit Voucher"));
    emit link->linkActivated(QStringLiteral("#"));
    EXPECT_EQ(dialogs_.Texts(), QStringList{"Access Denied."});
}

}  // namespace
