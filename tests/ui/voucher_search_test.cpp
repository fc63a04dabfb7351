// The voucher search over crafted replies: its request, its failures, its status texts and account
// code check, and the hand-over of the selected row on every way of closing.
#include <QAction>
#include <QComboBox>
#include "ui/vouchers/DatePicker.hpp"
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QToolButton>
#include <QTreeWidget>

#include "tests/ui/account_test_support.hpp"
#include "tests/ui/client_fixture.hpp"
#include "tests/ui/voucher_test_support.hpp"
#include "ui/vouchers/Cvformf.hpp"
#include "ui/vouchers/Dvformf.hpp"
#include "ui/vouchers/Jvformf.hpp"
#include "ui/vouchers/Vouchersearchformf.hpp"
#include "ui/vouchers/WireDates.hpp"
#include "wire/form_body.hpp"

namespace {

using test_support::ChartAccount;
using test_support::Keys;
using test_support::Press;
using test_support::ScriptedReply;

// Chart reply with two accounts. Every search or voucher window here has one queued before it is
// built. The code-check test relies on "2-1" being in it and "77" not being in it.
const std::string kChart = "<r><isSuccess>1</isSuccess><Accounts>" + ChartAccount(1, 0, "5", "Expenses", "Expense") +
                           ChartAccount(2, 0, "2-1", "Payable", "Liability") + "</Accounts></r>";

// One Voucher element in the search reply's shape. An empty description becomes an empty element,
// which lists as an empty third column.
std::string Row(const std::string& number, const std::string& date, const std::string& description,
                const std::string& amount) {
    return "<Voucher><voucherno>" + number + "</voucherno><voucherdate>" + date + "</voucherdate><description>" +
           description + "</description><amount>" + amount + "</amount></Voucher>";
}

// Two listed rows. The second has an empty description, so it lists as "DV-2|2/6/2026||7.50". The
// closing test selects it and expects the month/day/year date 2/6/2026 to load as 2026-02-06.
const std::string kTwoRows = "<r><isSuccess>1</isSuccess><Vouchers>" + Row("DV-1", "1/5/2026", "Rent", "100.00") +
                             Row("DV-2", "2/6/2026", "", "7.50") + "</Vouchers></r>";

// Joins the first four columns of each top-level row with '|', so a whole row compares as one
// string such as "DV-1|1/5/2026|Rent|100.00".
QStringList Listed(const QTreeWidget& list) {
    QStringList rows;
    for (int i = 0; i < list.topLevelItemCount(); ++i) {
        const auto* item = list.topLevelItem(i);
        rows << QStringList{item->text(0), item->text(1), item->text(2), item->text(3)}.join('|');
    }
    return rows;
}

// Session id "s1" is the one every checked request body carries. The scripted picker stands in for
// the context's account picker, so leaving an empty code box never opens a real window.
class VoucherSearchTest : public test_support::ClientFixture {
protected:
    VoucherSearchTest() {
        data_.SetSessionId("s1");
        picker_.Install(context_);
    }

    // Queues the chart before building the window, because building it reads that reply. With kind
    // "2" the request carries vtype cv.
    std::unique_ptr<ui::TForm17> OpenSearch(const char* kind = "1") {
        server_.Enqueue(ScriptedReply::Xml(kChart));
        auto search = std::make_unique<ui::TForm17>(context_, nullptr);
        search->SetSearchKind(QString::fromLatin1(kind));
        return search;
    }
    // The reply must be queued before the click: the click sends the search and reads the next
    // queued reply before it returns, so the list is filled as soon as click() is back.
    void Search(ui::TForm17& search, const std::string& reply) {
        server_.Enqueue(ScriptedReply::Xml(reply));
        search.findChild<QPushButton*>("BitBtn1")->click();
    }
    // The current item is what the window hands over as its selected row when it closes.
    static void Select(ui::TForm17& search, int row) {
        search.Results()->setCurrentItem(search.Results()->topLevelItem(row));
    }
    static QString Status(const ui::TForm17& search) {
        return search.findChild<QStatusBar*>("StatusBar1")->currentMessage();
    }
    static QLineEdit* Box(const ui::TForm17& search, const char* name) { return search.findChild<QLineEdit*>(name); }

    test_support::ScriptedPicker picker_;
};

// Each voucher window's search button opens the search modally. With untouched boxes, the request
// carries only the date range, the "=" option and the opener's kind.
TEST_F(VoucherSearchTest, ASearchAtOnceSendsTheStartValuesAndTheOpenersKind) {
    struct Case {
        const app::VoucherKind* kind;
        const char* vtype;
    };
    // Each case pairs an editor class with the vtype its search must send: debit dv, credit cv,
    // journal jv.
    for (const Case c : {Case{&app::kDebitVoucher, "dv"}, Case{&app::kCreditVoucher, "cv"}, Case{&app::kJournalVoucher, "jv"}}) {
        SCOPED_TRACE(c.vtype);
        // The editor's own chart load, consumed while it is built.
        server_.Enqueue(ScriptedReply::Xml(kChart));
        std::unique_ptr<ui::VoucherEditor> editor;
        if (c.kind == &app::kDebitVoucher) editor = std::make_unique<ui::TForm13>(context_, nullptr);
        if (c.kind == &app::kCreditVoucher) editor = std::make_unique<ui::TForm14>(context_, nullptr);
        if (c.kind == &app::kJournalVoucher) editor = std::make_unique<ui::TForm15>(context_, nullptr);
        QStringList listed;
        server_.Enqueue(ScriptedReply::Xml(kChart));  // the search window's own
        // Runs in place of the modal loop. Rows are copied out here because the check runs after
        // the dialog has returned. Rejected with no selection means nothing is handed back.
        onModal_ = [&](QDialog& dialog) {
            auto& search = static_cast<ui::TForm17&>(dialog);
            EXPECT_EQ(search.windowTitle(), "Voucher Search");
            EXPECT_EQ(search.findChild<QComboBox*>("amountfindcombo")->currentText(), "=");
            Search(search, kTwoRows);
            listed = Listed(*search.Results());
            return int(QDialog::Rejected);
        };
        editor->findChild<QAction*>("ToolButton1")->trigger();
        // Empty voucher number, code and amount boxes are left out of the body. The dateto value
        // is today's date in wire form.
        EXPECT_EQ(wire::FormDecodeBody(server_.Requests().back().body),
                  "<SearchVoucher><sessionid>s1</sessionid><datefrom>8/14/1975</datefrom><dateto>" +
                      ui::WireDate(QDate::currentDate()) + "</dateto><amountoption>=</amountoption><vtype>" + c.vtype +
                      "</vtype></SearchVoucher>");
        EXPECT_EQ(listed, (QStringList{"DV-1|1/5/2026|Rent|100.00", "DV-2|2/6/2026||7.50"}));
        EXPECT_EQ(editor->Mode(), "new");  // no row was selected: nothing is loaded
    }
    // One modal search window per voucher kind, three in all.
    EXPECT_EQ(modalWindows_, (QStringList{"TForm17", "TForm17", "TForm17"}));
    EXPECT_TRUE(dialogs_.shown.empty()) << dialogs_.Texts().join("|").toStdString();
}

// Values go out untrimmed and unreformatted: the leading space in " CV-3" stays and "10.5" is not
// padded. Dates are month/day/year without leading zeros, and "<" is escaped as &lt;.
TEST_F(VoucherSearchTest, TypedCriteriaTravelAsTyped) {
    auto search = OpenSearch("2");
    Box(*search, "vouchernofind")->setText(" CV-3");
    Box(*search, "acccodefind")->setText("4");
    Box(*search, "amountfind")->setText("10.5");
    search->findChild<ui::DatePicker*>("datefromfind")->setDate(QDate(2026, 1, 2));
    search->findChild<ui::DatePicker*>("datetofind")->setDate(QDate(2026, 11, 30));
    search->findChild<QComboBox*>("amountfindcombo")->setCurrentText("<");
    Search(*search, "<r><isSuccess>1</isSuccess></r>");
    EXPECT_EQ(wire::FormDecodeBody(server_.Requests().back().body),
              "<SearchVoucher><sessionid>s1</sessionid><voucherno> CV-3</voucherno><acccode>4</acccode>"
              "<datefrom>1/2/2026</datefrom><dateto>11/30/2026</dateto><amount>10.5</amount>"
              "<amountoption>&lt;</amountoption><vtype>cv</vtype></SearchVoucher>");
}

// Each case refills the list with two rows, then runs a failing search. A refusal, non-XML or an
// HTTP error empties the list. A bad second row keeps only DV-1: rows after it, such as DV-3, are
// not added.
TEST_F(VoucherSearchTest, SearchFailuresKeepTheRowsReadBeforeThem) {
    struct Case {
        const char* name;
        ScriptedReply reply;
        QStringList rows;
        const char* message;  // "*": any text
    };
    const Case cases[] = {
        {"refused", ScriptedReply::Xml("<r><isSuccess>0</isSuccess><error>The date from is not a date.</error></r>"), {},
         "The date from is not a date."},
        {"second row without a date",
         ScriptedReply::Xml("<r><isSuccess>1</isSuccess><Vouchers>" + Row("DV-1", "1/5/2026", "Rent", "100.00") +
                            "<Voucher><voucherno>DV-2</voucherno><amount>1</amount></Voucher>" +
                            Row("DV-3", "1/5/2026", "x", "1.00") + "</Vouchers></r>"),
         {"DV-1|1/5/2026|Rent|100.00"}, "*"},
        {"not XML", ScriptedReply::Xml("<html><body>busy"), {}, "*"},
        {"server error", ScriptedReply::Http(503, "Service Unavailable", ""), {}, "*"},
    };
    auto search = OpenSearch();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Search(*search, kTwoRows);  // the next search starts from an empty list
        // Checks the refill worked, so a failure left by the previous case cannot mask this one.
        ASSERT_EQ(search->Results()->topLevelItemCount(), 2);
        // Clears earlier messages so exactly the failure's own box is counted.
        dialogs_.Clear();
        server_.Enqueue(c.reply);
        search->findChild<QPushButton*>("BitBtn1")->click();
        EXPECT_EQ(Listed(*search->Results()), c.rows);
        ASSERT_EQ(dialogs_.shown.size(), 1u);
        // All four failures show a box with no icon. Only the refusal's text is compared, since it
        // must be the server's error verbatim.
        EXPECT_EQ(dialogs_.shown[0].icon, ui::MessageIcon::None);
        if (std::string(c.message) != "*") {
            EXPECT_EQ(dialogs_.shown[0].text.toStdString(), c.message);
        }
    }
}

// Every way the search window closes hands the selected row to the voucher window, which loads it.
TEST_F(VoucherSearchTest, EveryWayOfClosingHandsTheSelectedRowOver) {
    struct Closer {
        const char* name;
        std::function<void(ui::TForm17&)> close;
    };
    // Five endings: exit button, double click, Enter released on the list, window close, and no
    // action at all. In that last one the dialog still returns its current result.
    const Closer closers[] = {
        {"exit button", [](ui::TForm17& s) { s.findChild<QPushButton*>("BitBtn2")->click(); }},
        {"double click", [](ui::TForm17& s) { s.ListView1DblClick(); }},
        {"Enter released on the list", [](ui::TForm17& s) { QTest::keyRelease(s.Results(), Qt::Key_Return); }},
        {"title bar", [](ui::TForm17& s) { s.close(); }},
        {"nothing at all", [](ui::TForm17&) {}},
    };
    for (const auto& closer : closers) {
        SCOPED_TRACE(closer.name);
        server_.Enqueue(ScriptedReply::Xml(kChart));
        ui::TForm14 editor(context_, nullptr);
        server_.Enqueue(ScriptedReply::Xml(kChart));
        onModal_ = [&](QDialog& dialog) {
            auto& search = static_cast<ui::TForm17&>(dialog);
            Search(search, kTwoRows);
            Select(search, 1);
            closer.close(search);
            // Queued only after the search has run. Queuing it earlier would let the search click
            // consume it instead of the editor's fetch.
            server_.Enqueue(ScriptedReply::Xml(
                "<r><isSuccess>1</isSuccess><Vouchers><Voucher><acccode>4</acccode><accname>Income</accname>"
                "<description>d</description><debit>0.00</debit><credit>7.50</credit></Voucher></Vouchers></r>"));
            // Returns the dialog's own result, so the editor sees what each closer left behind.
            return dialog.result();
        };
        editor.findChild<QAction*>("ToolButton1")->trigger();
        // Compared raw rather than decoded. The number comes from the selected row and cv from the
        // credit window.
        EXPECT_EQ(server_.Requests().back().body,
                  "<FetchVoucher><sessionid>s1</sessionid><voucherno>DV-2</voucherno><vtype>cv</vtype></FetchVoucher>");
        EXPECT_EQ(editor.Mode(), "edit");
        EXPECT_EQ(editor.VoucherNo(), "DV-2");
        // The date comes from the search row, since the fetch reply carries none.
        EXPECT_EQ(editor.findChild<ui::DatePicker*>("DateTimePicker1")->date(), QDate(2026, 2, 6));
        EXPECT_EQ(test_support::GridLines(editor), QStringList{"4|Income|d|7.50"});
        // The 7.50 credit totals as "7.5", with the trailing zero dropped.
        EXPECT_EQ(editor.findChild<QLineEdit*>("total")->text(), "7.5");
    }
    EXPECT_TRUE(dialogs_.shown.empty()) << dialogs_.Texts().join("|").toStdString();
}

// Enter and double click with no current row keep the window open and leave no selected result.
// After row 0 is selected, Enter accepts and hides it.
TEST_F(VoucherSearchTest, WithoutASelectedRowTheWindowStaysAndNothingIsLoaded) {
    auto search = OpenSearch();
    // Activation makes the key clicks and focus moves reach the window as they would on screen.
    ASSERT_TRUE(test_support::Activate(*search));
    Search(*search, kTwoRows);
    QTest::keyClick(search->Results(), Qt::Key_Return);
    search->ListView1DblClick();
    EXPECT_TRUE(search->isVisible());
    EXPECT_FALSE(search->SelectedResult());
    Select(*search, 0);
    QTest::keyClick(search->Results(), Qt::Key_Return);
    EXPECT_FALSE(search->isVisible());
    EXPECT_EQ(search->result(), QDialog::Accepted);
    ASSERT_TRUE(search->SelectedResult());
    EXPECT_EQ(search->SelectedResult()->voucherNo, "DV-1");
}

// Each focus stop sets its own status text. Leaving the code box either opens the picker (box
// empty) or looks the code up in the chart (box filled).
TEST_F(VoucherSearchTest, StatusTextsFollowTheFocusAndLeavingTheCodeChecksIt) {
    auto search = OpenSearch();
    ASSERT_TRUE(test_support::Activate(*search));
    // Focus starts in the voucher number box.
    EXPECT_EQ(Status(*search), "Enter voucher no to search");
    Press(Qt::Key_Tab);
    EXPECT_EQ(Status(*search), "Enter account code to search.");

    picker_.answers = {ui::AccountChoice{"2-1", "Payable"}};
    Press(Qt::Key_Tab);  // out of the empty code box: the picker, whose code fills the box, not the name
    EXPECT_EQ(picker_.opened, 1);
    EXPECT_EQ(Box(*search, "acccodefind")->text(), "2-1");
    // The picker's choice fills only the code; the name box stays empty.
    EXPECT_EQ(Box(*search, "accnamefind")->text(), "");
    EXPECT_EQ(Status(*search), "Enter date from.");

    // Going back into the box and out again with "2-1" already in it fills the name from the
    // chart, without the picker.
    Press(Qt::Key_Backtab);
    Press(Qt::Key_Tab);  // a code in the lookup: its name
    EXPECT_EQ(Box(*search, "accnamefind")->text(), "Payable");
    Press(Qt::Key_Backtab);
    // Ctrl+A selects the code, so typing "77" replaces it.
    Press(Qt::Key_A, Qt::ControlModifier);
    Keys("77");
    Press(Qt::Key_Tab);  // not in the lookup: the name stays
    EXPECT_EQ(Box(*search, "accnamefind")->text(), "Payable");
    // An unknown, non-empty code neither opens the picker nor clears the name.
    EXPECT_EQ(picker_.opened, 1);

    // The rest of the tab order: the date to, the comparison mark, then the same amount text on
    // four consecutive stops, and finally the list.
    const char* const expected[] = {"Enter date to.", "Enter amount comparison mark.", "Enter voucher amount to search.",
                                    "Enter voucher amount to search.", "Enter voucher amount to search.",
                                    "Enter voucher amount to search.",
                                    "Press enter or double click on a row to select invoice."};
    for (const char* status : expected) {
        Press(Qt::Key_Tab);
        // On failure, prints the focused widget's name to show which stop went wrong.
        EXPECT_EQ(Status(*search), status) << QApplication::focusWidget()->objectName().toStdString();
    }

    // SpeedButton2 opens the picker directly. The second answer is no choice.
    picker_.answers = {ui::AccountChoice{"5", "Expenses"}, std::nullopt};
    auto* speedButton = search->findChild<QToolButton*>("SpeedButton2");
    speedButton->click();
    EXPECT_EQ(Box(*search, "acccodefind")->text(), "5");
    speedButton->click();  // no choice: the box keeps its code
    EXPECT_EQ(Box(*search, "acccodefind")->text(), "5");
    // No message box in the whole test, including for the unknown code "77".
    EXPECT_TRUE(dialogs_.shown.empty());
}

}  // namespace
