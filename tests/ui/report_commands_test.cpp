// The main window's report commands against a real quillmark-server: each command through its
// dialog to a preview, the exact requests, the gates, cancelled dialogs and refused replies.
#include <QAction>
#include <QCheckBox>
#include "ui/vouchers/DatePicker.hpp"
#include <QLineEdit>
#include <QTest>

#include "report/TextExport.hpp"
#include "tests/support/https_client.hpp"
#include "tests/support/temp_server.hpp"
#include "tests/ui/client_fixture.hpp"
#include "tests/ui/report_test_support.hpp"
#include "tests/ui/voucher_test_support.hpp"
#include "ui/main/Mainformf.hpp"
#include "ui/reports/Prereportledgerformf.hpp"
#include "ui/reports/Prereporttrialbalanceformf.hpp"
#include "ui/reports/Prereportvoucherbookformf.hpp"
#include "ui/vouchers/WireDates.hpp"
#include "wire/reply.hpp"

namespace {

using test_support::CloseAllPreviews;
using test_support::OpenPreviews;
using test_support::TempServer;

// Every report role. The fixture grants them all, so each report command passes its gate unless a
// test clears them.
const char* const kReportRoles[] = {
    "REPORT_VOUCHER_BOOK", "REPORT_CHART_OF_ACCOUNTS", "REPORT_ACCOUNT_LEDGER", "REPORT_CASH_BOOK",
    "REPORT_TRIAL_BALANCE", "REPORT_BALANCE_SHEET", "REPORT_ACCOUNTS_RECEIVEABLE", "REPORT_ACCOUNTS_PAYABLE",
    "REPORT_OPENING_BALANCES",
};

// Uses a real server with two vouchers booked by direct calls, a separate context reports_ whose
// service calls are recorded, and a scripted account picker.
class ReportCommandsTest : public test_support::ClientFixture {
protected:
    // recording_ wraps service_ and must exist before reports_ takes it; the member order below
    // keeps that, with books_ first so its port exists.
    ReportCommandsTest() : recording_(service_), reports_(data_, dialogs_, recording_, context_.configDir) {
        // Shares the fixture's modal runner, so report dialogs are recorded in modalWindows_ and
        // answered through onModal_.
        reports_.runModal = context_.runModal;
        picker_.Install(reports_);
        // Logs in as admin directly, without any window, then stores the session, port and company
        // details that the report headers use.
        const auto reply = test_support::Call(books_.Port(), "/Login",
                                              std::string("<Login><user>admin</user><password>") +
                                                  TempServer::kAdminPassword + "</password></Login>");
        session_ = wire::ReadChildText(reply.document_element(), "sessionid");
        data_.SetPort(std::to_string(books_.Port()));
        data_.SetSessionId(session_);
        data_.SetCompanyName("Crescent Traders");
        data_.SetCompanyAddress("12 Mall Road\nLahore");
        for (const char* role : kReportRoles) data_.AddRole(role);
        // A debit of 1200 to account 5 and a credit of 1500.5 to account 4, both in March 2026;
        // later checks look for these amounts in the reports.
        Book("CreateDebitVoucher", "<date>3/2/2026</date><description>Rent</description><details><detail>"
                                   "<acccode>5</acccode><description>March</description><amount>1200</amount>"
                                   "</detail></details>");
        Book("CreateCreditVoucher", "<date>3/3/2026</date><description>Sale</description><details><detail>"
                                    "<acccode>4</acccode><description>Cash sale</description><amount>1500.5</amount>"
                                    "</detail></details>");
    }
    // Closes any previews left open, so none carries over into the next test's count.
    ~ReportCommandsTest() override { CloseAllPreviews(); }

    void Book(const std::string& operation, const std::string& body) {
        const auto reply = test_support::Call(books_.Port(), "/" + operation,
                                              "<" + operation + "><sessionid>" + session_ + "</sessionid>" + body +
                                                  "</" + operation + ">");
        // ASSERT returns only from this helper, so the constructor keeps going after a failed
        // booking, with the failure recorded.
        ASSERT_STREQ(reply.document_element().child_value("isSuccess"), "1");
    }

    void Trigger(ui::TForm2& window, const char* action) {
        auto* item = window.findChild<QAction*>(action);
        ASSERT_NE(item, nullptr) << action;
        item->trigger();
    }

    // The text of every page of the only preview open.
    std::string PreviewText() {
        const auto previews = OpenPreviews();
        // With zero or several previews, the text names the count instead, so the find-based
        // checks fail and print it.
        if (previews.size() != 1) return "previews open: " + std::to_string(previews.size());
        // Renders the whole report the preview holds, not just the visible page.
        return report::RenderText(previews[0]->PageView()->Report());
    }

    // Today's date in the wire format, as used in requests and in the printed period.
    static std::string Today() { return ui::WireDate(QDate::currentDate()); }

    TempServer books_;
    std::string session_;
    test_support::RecordingCaller recording_;
    ui::AppContext reports_;
    test_support::ScriptedPicker picker_;
};

// Presses Show on whichever report dialog opens, after `adjust` had its way with it.
std::function<int(QDialog&)> ShowWith(std::function<void(QDialog&)> adjust = {}) {
    // adjust is captured by value, so it outlives the call that built the handler.
    return [adjust](QDialog& dialog) {
        if (adjust) adjust(dialog);
        // Calls the dialog's BitBtn1Click slot by name through the meta-object system, so any
        // report dialog class works without a cast; the handler then returns Accepted.
        QMetaObject::invokeMethod(&dialog, "BitBtn1Click");
        return int(QDialog::Accepted);
    };
}

// For each command, checks four things: the one modal dialog, or none; exactly one request with
// the expected body; a non-modal preview captioned for the report; and printed text with the
// company name and a known value.
TEST_F(ReportCommandsTest, EachCommandSendsItsRequestAndOpensAPreviewOfItsReport) {
    ui::TForm2 window(reports_);
    const std::string s = "<sessionid>" + session_ + "</sessionid>";
    // A from-date of 11/22/2002 and a to-date of today are what the dialogs send when left
    // untouched.
    const std::string period = "<from>11/22/2002</from><to>" + Today() + "</to>";
    struct Case {
        const char* action;
        const char* dialog;  // empty: none
        std::string path;
        std::string request;
        const char* caption;
        const char* printed;  // a text the report prints
    };
    const Case cases[] = {
        {"VoucherBook1", "TForm20", "ReportVoucherBook",
         "<ReportVoucherBook>" + s + period + "<dv>1</dv><cv>1</cv><jv>1</jv></ReportVoucherBook>", "Voucher Book",
         "Cash sale"},
        {"ChartofAccounts2", "", "ReportChartOfAccounts", "<ReportChartOfAccounts>" + s + "</ReportChartOfAccounts>",
         "Chart of Accounts", "Cash in hand"},
        {"CashBook1", "TForm21", "ReportCashBook",
         "<ReportCashBook>" + s + period + "<acccode>1-1-1</acccode></ReportCashBook>", "Cash Book", "1500.5"},
        {"rialBalance1", "TForm23", "ReportTrialBalanceWithoutBalance",
         "<ReportTrialBalanceWithoutBalance>" + s + period + "</ReportTrialBalanceWithoutBalance>", "Trial Balance",
         "Totals:"},
        {"BalanceSheet1", "TForm21", "ReportBalanceSheet", "<ReportBalanceSheet>" + s + period + "</ReportBalanceSheet>",
         "Balance Sheet", "Final Balance"},
        {"AccountReceiveable1", "", "ReportAccountReceiveable",
         "<ReportAccountReceiveable>" + s + "</ReportAccountReceiveable>", "Accounts Receivable", "Accounts Receivable"},
        {"AccountsPayable1", "", "ReportAccountPayable", "<ReportAccountPayable>" + s + "</ReportAccountPayable>",
         "Accounts Payable", "Accounts Payable"},
        {"OpeningBalance1", "", "ReportOpeningBalances", "<ReportOpeningBalances>" + s + "</ReportOpeningBalances>",
         "Opening Balances", "Totals:"},
    };
    // The records are cleared for each case, so every check sees only this command's dialog and
    // requests.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        modalWindows_.clear();
        recording_.calls.clear();
        recording_.waitedUntilAnswered.clear();
        onModal_ = ShowWith([&](QDialog& dialog) {
            // TForm21 serves both the cash book and the balance sheet, so its title must follow
            // the command that opened it.
            if (std::string(c.dialog) == "TForm21") {
                EXPECT_EQ(dialog.windowTitle(), c.caption);
            }
        });
        Trigger(window, c.action);
        EXPECT_EQ(modalWindows_, std::string(c.dialog).empty() ? QStringList() : QStringList{c.dialog});
        // To(path) lists the bodies sent to that path; there must be exactly one, and it must
        // match.
        EXPECT_EQ(recording_.To(c.path), std::vector<std::string>{c.request});
        EXPECT_TRUE(recording_.waitedUntilAnswered.back());  // a long report is never cut off
        const auto previews = OpenPreviews();
        ASSERT_EQ(previews.size(), 1u);
        EXPECT_EQ(previews[0]->windowTitle(), c.caption);
        EXPECT_FALSE(previews[0]->isModal());
        const auto text = PreviewText();
        EXPECT_NE(text.find("Crescent Traders"), std::string::npos);
        EXPECT_NE(text.find(c.printed), std::string::npos) << text;
        // Commands without a dialog print no period; the others print the untouched default range.
        if (std::string(c.dialog).empty()) {
            EXPECT_EQ(text.find(" To "), std::string::npos);  // no period label without dates
        } else {
            EXPECT_NE(text.find("11/22/2002 To " + Today()), std::string::npos);
        }
        // Closed before the next case, so the single-preview checks hold.
        CloseAllPreviews();
    }
    // No message of any kind across all eight commands.
    EXPECT_TRUE(dialogs_.shown.empty()) << dialogs_.Texts().join("; ").toStdString();
}

// The check box switches the request to the WithBalance variant, and the dates are sent as picked,
// even with From after To.
TEST_F(ReportCommandsTest, TheTrialBalanceBoxChoosesTheRootAndTheLayout) {
    ui::TForm2 window(reports_);
    onModal_ = ShowWith([](QDialog& dialog) {
        dialog.findChild<QCheckBox*>("CheckBox1")->setChecked(true);
        dialog.findChild<ui::DatePicker*>("fromdate")->setDate(QDate(2026, 12, 31));  // after To: sent as it is
        dialog.findChild<ui::DatePicker*>("todate")->setDate(QDate(2026, 1, 1));
    });
    Trigger(window, "rialBalance1");
    EXPECT_EQ(recording_.To("ReportTrialBalanceWithBalance"),
              std::vector<std::string>{"<ReportTrialBalanceWithBalance><sessionid>" + session_ +
                                       "</sessionid><from>12/31/2026</from><to>1/1/2026</to>"
                                       "</ReportTrialBalanceWithBalance>"});
    // The refusal of a period that ends before it starts is the service's, shown as it words it.
    if (OpenPreviews().empty()) {
        // The service may accept or refuse this period; only a refusal is checked, as a single
        // error message.
        ASSERT_EQ(dialogs_.shown.size(), 1u);
        EXPECT_EQ(dialogs_.shown[0].icon, ui::MessageIcon::Error);
    }
    CloseAllPreviews();
    dialogs_.Clear();

    // A second run with the box checked and the default dates must show the Opening DB column.
    onModal_ = ShowWith([](QDialog& dialog) { dialog.findChild<QCheckBox*>("CheckBox1")->setChecked(true); });
    Trigger(window, "rialBalance1");
    EXPECT_NE(PreviewText().find("Opening DB"), std::string::npos);
}

TEST_F(ReportCommandsTest, VoucherBookWithEveryKindClearedSendsThreeNoes) {
    ui::TForm2 window(reports_);
    // With all three kind boxes cleared, the request must still be sent, with 0 for each kind.
    onModal_ = ShowWith([](QDialog& dialog) {
        for (const char* box : {"dv", "cv", "jv"}) dialog.findChild<QCheckBox*>(box)->setChecked(false);
    });
    Trigger(window, "VoucherBook1");
    ASSERT_EQ(recording_.To("ReportVoucherBook").size(), 1u);
    EXPECT_NE(recording_.To("ReportVoucherBook")[0].find("<dv>0</dv><cv>0</cv><jv>0</jv>"), std::string::npos);
}

// Holding only REPORT_TRIAL_BALANCE, the cash book is refused before any dialog opens. The trial
// balance dialog is then cancelled, which must send nothing and open no preview.
TEST_F(ReportCommandsTest, WithoutTheRoleOrAfterCancelNothingIsSent) {
    ui::TForm2 window(reports_);
    data_.ClearRoles();
    data_.AddRole("REPORT_TRIAL_BALANCE");
    Trigger(window, "CashBook1");
    ASSERT_EQ(dialogs_.shown.size(), 1u);
    EXPECT_EQ(dialogs_.shown[0].text, "Access Denied.");
    EXPECT_EQ(dialogs_.shown[0].caption, "Warning");
    EXPECT_TRUE(modalWindows_.isEmpty());

    // Cancel is pressed through the BitBtn2Click slot by name, and the handler returns Rejected.
    onModal_ = [](QDialog& dialog) {
        QMetaObject::invokeMethod(&dialog, "BitBtn2Click");
        return int(QDialog::Rejected);
    };
    Trigger(window, "rialBalance1");
    EXPECT_EQ(modalWindows_, QStringList{"TForm23"});
    // No recorded calls at all, so the refused command made no request either.
    EXPECT_TRUE(recording_.calls.empty());
    EXPECT_TRUE(OpenPreviews().empty());
}

// Steps through the ledger dialog's code field: Tab on an empty code does nothing, a known code
// fills the name, and an unknown code or F2 opens the picker. The typed name then heads the report
// as written.
TEST_F(ReportCommandsTest, LedgerDialogResolvesCodesAndTheHeadingShowsTheNameBox) {
    ui::TForm2 window(reports_);
    // Picker answers are used in order: the first for the unknown code, the second for F2.
    picker_.answers = {ui::AccountChoice{"1-1-2", "Cash at bank"}, ui::AccountChoice{"5", "Expenses"}};
    onModal_ = ShowWith([&](QDialog& dialog) {
        auto& ledger = static_cast<ui::TForm22&>(dialog);
        // The dialog already holds the account list when it is shown.
        EXPECT_FALSE(ledger.Lookup().empty());
        // Key handling needs an active, focused window. If activation fails, the handler leaves
        // here, but Show is still pressed afterwards.
        ASSERT_TRUE(test_support::Activate(ledger));
        auto* code = ledger.findChild<QLineEdit*>("acccode");
        auto* name = ledger.findChild<QLineEdit*>("accname");
        EXPECT_EQ(QApplication::focusWidget()->objectName(), "BitBtn1");  // Enter runs the report at once

        code->setFocus();
        test_support::Press(Qt::Key_Tab);  // empty code: nothing happens
        EXPECT_EQ(picker_.opened, 0);

        code->setFocus();
        test_support::Keys("1-1-1");
        test_support::Press(Qt::Key_Tab);  // a known code fills the name
        EXPECT_EQ(name->text(), "Cash in hand");
        EXPECT_EQ(picker_.opened, 0);

        code->setFocus();
        code->setText("9-9");
        test_support::Press(Qt::Key_Tab);  // an unknown code opens the picker
        EXPECT_EQ(picker_.opened, 1);
        EXPECT_EQ(code->text(), "1-1-2");
        EXPECT_EQ(name->text(), "Cash at bank");

        code->setFocus();
        // Only the key release is sent, so the dialog must react to F2 on release.
        QTest::keyRelease(code, Qt::Key_F2);  // F2 opens it too
        EXPECT_EQ(picker_.opened, 2);
        EXPECT_EQ(code->text(), "5");

        // The name is edited after the lookup; the heading must show this text rather than the
        // account's stored name.
        name->setText("Running costs (edited)");
    });
    Trigger(window, "AccountLedger1");
    ASSERT_EQ(recording_.To("ReportAccountLedger").size(), 1u);
    // The request carries only the code last chosen, 5, as its last field.
    EXPECT_NE(recording_.To("ReportAccountLedger")[0].find("<acccode>5</acccode></ReportAccountLedger>"),
              std::string::npos);
    const auto text = PreviewText();
    EXPECT_NE(text.find("5 - Running costs (edited)"), std::string::npos) << text;
    // 1200 is the debit booked to account 5 in the constructor.
    EXPECT_NE(text.find("1200"), std::string::npos);
}

// No code chosen: the request still carries an empty acccode element.
TEST_F(ReportCommandsTest, LedgerWithAnEmptyCodeSendsAnEmptyAccount) {
    ui::TForm2 window(reports_);
    onModal_ = ShowWith();
    Trigger(window, "AccountLedger1");
    ASSERT_EQ(recording_.To("ReportAccountLedger").size(), 1u);
    EXPECT_NE(recording_.To("ReportAccountLedger")[0].find("<acccode></acccode>"), std::string::npos);
}

// A report reply that is an error envelope, or data that lacks a field, from a scripted server.
TEST_F(ReportCommandsTest, ARefusedOrBrokenReplyEndsInTheErrorDisplayWithNoPreview) {
    // Points the data port at the fixture's scripted server rather than the real one.
    data_.SetPort(Port());
    // First, a refusal envelope; second, a data packet whose fields lack accname.
    const char* replies[] = {
        "<ReportChartOfAccounts><isSuccess>0</isSuccess><error>Your session has ended</error></ReportChartOfAccounts>",
        R"(<DATAPACKET Version="2.0"><METADATA><FIELDS><FIELD attrname="acccode" fieldtype="string" WIDTH="100"/>)"
        R"(</FIELDS></METADATA><ROWDATA/></DATAPACKET>)",
    };
    // The refusal text is shown with a full stop added; the broken data shows the missing field's
    // name in quotes.
    const char* shown[] = {"Your session has ended.", "\"accname\""};
    ui::TForm2 window(reports_);
    for (int i = 0; i < 2; ++i) {
        dialogs_.Clear();
        // One reply is queued for each attempt and taken by the chart of accounts request.
        server_.Enqueue(test_support::ScriptedReply::Xml(replies[i]));
        Trigger(window, "ChartofAccounts2");
        EXPECT_TRUE(OpenPreviews().empty());
        ASSERT_EQ(dialogs_.shown.size(), 1u);
        EXPECT_EQ(dialogs_.shown[0].icon, ui::MessageIcon::Error);
        EXPECT_TRUE(dialogs_.shown[0].text.contains(shown[i])) << dialogs_.shown[0].text.toStdString();
    }
}

}  // namespace
