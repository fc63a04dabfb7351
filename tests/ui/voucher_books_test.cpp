// The voucher windows and the voucher search against a real quillmark-server over HTTPS, on the
// standard chart of fresh books: 1 Assets > 1-1 Cash and bank > 1-1-1 Cash in hand (the cash
// account), 1-1-2 Cash at bank; 1-2 Accounts receivable; 2 Liabilities > 2-1 Accounts payable;
// 3 Capital; 4 Income; 5 Expenses.
#include <QAction>
#include <QComboBox>
#include "ui/vouchers/DatePicker.hpp"
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include "tests/support/https_client.hpp"
#include "tests/support/temp_server.hpp"
#include "tests/ui/client_fixture.hpp"
#include "tests/ui/voucher_test_support.hpp"
#include "ui/vouchers/Cvformf.hpp"
#include "ui/vouchers/Dvformf.hpp"
#include "ui/vouchers/Jvformf.hpp"
#include "ui/vouchers/Vouchersearchformf.hpp"
#include "ui/vouchers/WireDates.hpp"
#include "wire/reply.hpp"

namespace {

using test_support::GridLines;
using test_support::Keys;
using test_support::Press;
using test_support::TempServer;
using test_support::TypeLine;

// Each test constructs its own fixture, so each test gets a fresh TempServer in books_ and
// numbering starts at 1 for every kind (DV-1, CV-1, JV-1). The windows under test go through
// context_ to that server. Book, Stored and Vouchers call the service directly, to set up or check
// the books without a window.
class VoucherBooksTest : public test_support::ClientFixture {
protected:
    // books_ is a member, so it is constructed before this body runs and its port is ready for the
    // login. The session id must reach data_ before any window is built, because context_ carries
    // data_ to every window opened later.
    VoucherBooksTest() {
        // The login reply is not checked here. A failed login leaves session_ empty, and the first
        // service call that needs a session then fails.
        const auto reply = test_support::Call(books_.Port(), "/Login",
                                              std::string("<Login><user>admin</user><password>") +
                                                  TempServer::kAdminPassword + "</password></Login>");
        session_ = wire::ReadChildText(reply.document_element(), "sessionid");
        data_.SetPort(std::to_string(books_.Port()));
        data_.SetSessionId(session_);
        // The windows open this scripted picker through context_ instead of a real account dialog.
        picker_.Install(context_);
    }

    // The request goes to "/" + path, and the body is wrapped in a root element with the session
    // first. Path and root can differ: the search posts to /SearchVouchers with a SearchVoucher
    // root.
    pugi::xml_document Service(const std::string& path, const std::string& root, const std::string& body) {
        return test_support::Call(books_.Port(), "/" + path,
                                  "<" + root + "><sessionid>" + session_ + "</sessionid>" + body + "</" + root + ">");
    }
    // Books a voucher straight through the service; lines are "code|description|amount[|credit]".
    void Book(const char* operation, const char* date, const char* description, const QStringList& lines) {
        // Cells are 0 code, 1 description, 2 amount or debit, 3 credit. Each line needs at least
        // three cells. "5||100" becomes
        // <acccode>5</acccode><description></description><amount>100</amount>. "5|Rent|100|0"
        // sends <amountdb>100</amountdb><amountcr>0</amountcr>, which is the journal form.
        std::string details;
        for (const QString& line : lines) {
            // Cells go in as raw text and are not escaped, so callers pass only plain words and
            // numbers.
            const QStringList cells = line.split('|');
            details += "<detail><acccode>" + cells[0].toStdString() + "</acccode><description>" +
                       cells[1].toStdString() + "</description>";
            details += cells.size() > 3 ? "<amountdb>" + cells[2].toStdString() + "</amountdb><amountcr>" +
                                              cells[3].toStdString() + "</amountcr>"
                                        : "<amount>" + cells[2].toStdString() + "</amount>";
            details += "</detail>";
        }
        // The operation name is used as both the path and the root element, e.g.
        // CreateDebitVoucher.
        const auto reply = Service(operation, operation,
                                   std::string("<date>") + date + "</date><description>" + description +
                                       "</description><details>" + details + "</details>");
        // An ASSERT inside a void helper returns only from Book, so the calling test keeps
        // running. The service's error text is printed with the failure.
        ASSERT_STREQ(reply.document_element().child_value("isSuccess"), "1") << reply.document_element().child_value("error");
    }
    // The stored lines of a voucher as "code|description|debit|credit".
    QStringList Stored(const char* vtype, const char* number) {
        // vtype is the lower-case kind ("dv", "cv", "jv"), and number is the full voucher number
        // such as "DV-2".
        const auto reply = Service("FetchVoucher", "FetchVoucher",
                                   std::string("<voucherno>") + number + "</voucherno><vtype>" + vtype + "</vtype>");
        QStringList lines;
        // Debit and credit are compared as the server formats them, e.g. 12.5 typed comes back as
        // "12.50" and an empty amount as "0.00".
        for (const auto line : wire::ListItems(reply.document_element(), "Vouchers", "Voucher")) {
            lines << QString::fromUtf8(line.child_value("acccode")) + "|" + line.child_value("description") + "|" +
                         line.child_value("debit") + "|" + line.child_value("credit");
        }
        // With no lines, the error text becomes the only entry, so a failed fetch shows its reason
        // in the EXPECT_EQ diff instead of an empty list.
        if (lines.isEmpty()) lines << QString::fromUtf8(reply.document_element().child_value("error"));
        return lines;
    }
    // Every voucher of a kind the books hold, as "number|date|description|amount".
    QStringList Vouchers(const char* vtype) {
        // The date range is wide enough to take any booked date. No number, account or amount is
        // sent, so only the kind narrows the result.
        const auto reply = Service("SearchVouchers", "SearchVoucher",
                                   std::string("<datefrom>1/1/1900</datefrom><dateto>12/31/2999</dateto>"
                                               "<amountoption>=</amountoption><vtype>") + vtype + "</vtype>");
        QStringList rows;
        for (const auto row : wire::ListItems(reply.document_element(), "Vouchers", "Voucher")) {
            rows << QString::fromUtf8(row.child_value("voucherno")) + "|" + row.child_value("voucherdate") + "|" +
                        row.child_value("description") + "|" + row.child_value("amount");
        }
        return rows;
    }

    // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value.
    // A window that fails to activate is still returned, and the test carries on against it.
    template <class Window>
    std::unique_ptr<Window> Open() {
        auto window = std::make_unique<Window>(context_, nullptr);
        EXPECT_TRUE(test_support::Activate(*window));
        return window;
    }
    // From the date picker into the description, and on into line 1 of the grid.
    static void TypeHeader(const QString& description) {
        Press(Qt::Key_Tab);
        Keys(description);
        Press(Qt::Key_Tab);
    }
    // Tab out of the grid to the save button, and Space on it.
    static void SaveWithTheKeyboard() {
        // The ASSERT stops the test if the tab order changes, so Space is never pressed on some
        // other widget.
        Press(Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget()->objectName(), "savebtn");
        Press(Qt::Key_Space);
    }
    // This is the date in the wire form the search returns, e.g. "2/20/2026". It matches a voucher
    // saved on the picker's default date.
    static QString Today() { return QString::fromStdString(ui::WireDate(QDate::currentDate())); }

    TempServer books_;
    std::string session_;
    test_support::ScriptedPicker picker_;
};

// Amounts 12.5 + 7.25 + nothing give a total of 19.75. A debit voucher stores every line in the
// debit column with two decimals, and the name column is not stored.
TEST_F(VoucherBooksTest, ADebitVoucherTypedWithTheKeyboardIsBooked) {
    auto window = Open<ui::TForm13>();
    TypeHeader("Office supplies");
    // TypeLine's cells are code, description, amount. The name column fills from the chart, e.g.
    // "5" shows "Expenses".
    TypeLine({"5", "Stationery", "12.5"});
    TypeLine({"2-1", "", "7.25"});
    TypeLine({"1-2", ""});  // a code and no amount: sent as "0"
    EXPECT_EQ(GridLines(*window), (QStringList{"5|Expenses|Stationery|12.5", "2-1|Accounts payable||7.25",
                                               "1-2|Accounts receivable||"}));
    EXPECT_EQ(window->findChild<QLineEdit*>("total")->text(), "19.75");
    SaveWithTheKeyboard();
    EXPECT_EQ(window->result(), QDialog::Accepted);
    EXPECT_TRUE(dialogs_.shown.empty()) << dialogs_.Texts().join("|").toStdString();
    EXPECT_EQ(Stored("dv", "DV-1"), (QStringList{"5|Stationery|12.50|0.00", "2-1||7.25|0.00", "1-2||0.00|0.00"}));
    EXPECT_EQ(Vouchers("dv"), QStringList{"DV-1|" + Today() + "|Office supplies|19.75"});
}

// A credit voucher stores its lines in the credit column: 250 + 50.5 = 300.50. The empty dv search
// shows that the kinds are kept apart.
TEST_F(VoucherBooksTest, ACreditVoucherTypedWithTheKeyboardIsBooked) {
    auto window = Open<ui::TForm14>();
    TypeHeader("Takings");
    TypeLine({"4", "Sales", "250"});
    TypeLine({"1-2", "Settled", "50.5"});  // the last Enter leaves an empty line 3, which Tab removes
    SaveWithTheKeyboard();
    EXPECT_EQ(window->result(), QDialog::Accepted);
    EXPECT_EQ(GridLines(*window), (QStringList{"4|Income|Sales|250", "1-2|Accounts receivable|Settled|50.5"}));
    EXPECT_EQ(Stored("cv", "CV-1"), (QStringList{"4|Sales|0.00|250.00", "1-2|Settled|0.00|50.50"}));
    EXPECT_EQ(Vouchers("cv"), QStringList{"CV-1|" + Today() + "|Takings|300.50"});
    EXPECT_TRUE(Vouchers("dv").isEmpty());
}

TEST_F(VoucherBooksTest, AJournalVoucherMustBalanceBeforeItIsBooked) {
    auto window = Open<ui::TForm15>();
    TypeHeader("Accrued rent");
    TypeLine({"5", "Rent", "100", ""});
    TypeLine({"2-1", "", "", "99.5"});  // only a credit: Enter appends no line
    EXPECT_EQ(window->Grid()->LineCount(), 2);
    SaveWithTheKeyboard();
    ASSERT_EQ(dialogs_.shown.size(), 1u);
    EXPECT_EQ(dialogs_.shown[0].text, "Debits and Credits must be same in journal voucher");
    EXPECT_EQ(dialogs_.shown[0].caption, "Information");
    EXPECT_EQ(dialogs_.shown[0].icon, ui::MessageIcon::Warning);
    EXPECT_EQ(window->findChild<QLineEdit*>("totaldebit")->text(), "100");
    EXPECT_EQ(window->findChild<QLineEdit*>("totalcredit")->text(), "99.5");
    EXPECT_EQ(QApplication::focusWidget(), window->Grid());
    EXPECT_TRUE(Vouchers("jv").isEmpty());

    window->Grid()->setCurrentCell(1, ui::VoucherGrid::CreditColumn);
    Keys("100");
    Press(Qt::Key_Return);
    SaveWithTheKeyboard();
    EXPECT_EQ(window->result(), QDialog::Accepted);
    EXPECT_EQ(Stored("jv", "JV-1"), (QStringList{"5|Rent|100.00|0.00", "2-1||0.00|100.00"}));
}

TEST_F(VoucherBooksTest, EmptyVouchersAreRefusedAndNothingIsBooked) {
    struct Case {
        const char* name;
        // The fields are in the order code, name, description, amount (debit), credit, as the
        // literals below fill them.
        std::vector<app::VoucherLine> lines;
    };
    const Case cases[] = {
        {"nothing typed", {}},
        {"an amount without a code", {{"", "", "", "5", ""}}},
        {"only line 2", {{"", "", "", "", ""}, {"5", "Expenses", "", "5", "5"}}},
        {"line 1 only credits", {{"5", "Expenses", "", "", "5"}, {"2-1", "", "", "5", ""}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs_.Clear();
        auto window = Open<ui::TForm15>();
        for (std::size_t i = 0; i < c.lines.size(); ++i) {
            if (i > 0) window->Grid()->AppendLine();
            window->Grid()->WriteLine(static_cast<int>(i) + 1, c.lines[i]);
        }
        // The button is clicked directly, so the check runs with no keyboard path involved.
        window->findChild<QPushButton*>("savebtn")->click();
        ASSERT_EQ(dialogs_.shown.size(), 1u);
        EXPECT_EQ(dialogs_.shown[0].text, "Can not save empty voucher");
        EXPECT_EQ(dialogs_.shown[0].caption, "Information");
        EXPECT_EQ(dialogs_.shown[0].icon, ui::MessageIcon::Warning);
        // NE rather than EQ Rejected, because a refused save leaves the dialog open with no result
        // set.
        EXPECT_NE(window->result(), QDialog::Accepted);
    }
    // One search after all four cases confirms that none of them reached the server.
    EXPECT_TRUE(Vouchers("jv").isEmpty());
}

// " 12.5 " is stored as 12.50 and "   " as 0.00. The name typed into the grid ("Expenses") is not
// sent; only the empty description is.
TEST_F(VoucherBooksTest, BlanksAroundTheDigitsOfAnAmountAreSentAndAccepted) {
    auto window = Open<ui::TForm13>();
    // WriteLine bypasses the amount column's key filter, which would drop the blanks when typed.
    window->Grid()->WriteLine(1, {"5", "Expenses", "", " 12.5 ", ""});
    window->Grid()->AppendLine();
    window->Grid()->WriteLine(2, {"3", "Capital", "", "   ", ""});
    window->findChild<QPushButton*>("savebtn")->click();
    EXPECT_EQ(window->result(), QDialog::Accepted) << dialogs_.Texts().join("|").toStdString();
    EXPECT_EQ(Stored("dv", "DV-1"), (QStringList{"5||12.50|0.00", "3||0.00|0.00"}));
}

// The four lists are, in order: the lines to Book, the grid after the load, the total boxes, and
// the books after the change.
struct LoadCase {
    const char* name;
    const char* vtype;
    std::function<std::unique_ptr<ui::VoucherEditor>(ui::AppContext&)> open;
    const char* operation;
    QStringList booked;     // "code|description|amount[|credit]"
    QStringList loaded;     // the grid after the load
    QStringList totals;     // total, or debit and credit totals
    QStringList stored;     // the books after the change
};

// Two vouchers are booked so that the one loaded is not the first. Numbering runs per kind, so
// each case's second voucher is numbered "-2" even though the books keep vouchers from earlier
// cases.
TEST_F(VoucherBooksTest, AVoucherFoundInTheSearchIsLoadedChangedAndSavedOverItsNumber) {
    const LoadCase cases[] = {
        {"debit", "dv", [](ui::AppContext& c) { return std::make_unique<ui::TForm13>(c, nullptr); },
         "CreateDebitVoucher", {"5|Rent|100", "2-1||20"},
         {"5|Expenses|Rent|100.00", "2-1|Accounts payable||20.00"}, {"120"}, {"5|Changed|100.00|0.00", "2-1||20.00|0.00"}},
        {"credit", "cv", [](ui::AppContext& c) { return std::make_unique<ui::TForm14>(c, nullptr); },
         "CreateCreditVoucher", {"4|Sales|80"}, {"4|Income|Sales|80.00"}, {"80"}, {"4|Changed|0.00|80.00"}},
        {"journal", "jv", [](ui::AppContext& c) { return std::make_unique<ui::TForm15>(c, nullptr); },
         "CreateJournalVoucher", {"5|Rent|100|0", "2-1||0|100"},
         {"5|Expenses|Rent|100.00|0.00", "2-1|Accounts payable||0.00|100.00"}, {"100", "100"},
         {"5|Changed|100.00|0.00", "2-1||0.00|100.00"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Book(c.operation, "1/15/2026", "First", c.booked);
        Book(c.operation, "2/20/2026", "Second", c.booked);
        auto window = c.open(context_);
        ASSERT_TRUE(test_support::Activate(*window));
        // This runs when the window opens the search modally. It types e.g. "DV-2", searches with
        // BitBtn1, selects the single result, hands it over with BitBtn2 and returns the dialog's
        // result. c is captured by reference and stays alive for this iteration.
        onModal_ = [&](QDialog& dialog) {
            auto& search = static_cast<ui::TForm17&>(dialog);
            search.findChild<QLineEdit*>("vouchernofind")->setText(QString::fromLatin1(c.vtype).toUpper() + "-2");
            search.findChild<QPushButton*>("BitBtn1")->click();
            EXPECT_EQ(search.Results()->topLevelItemCount(), 1);
            search.Results()->setCurrentItem(search.Results()->topLevelItem(0));
            search.findChild<QPushButton*>("BitBtn2")->click();
            return dialog.result();
        };
        // ToolButton1 opens the search. The hand-over loads the voucher into this window in edit
        // mode.
        window->findChild<QAction*>("ToolButton1")->trigger();
        EXPECT_EQ(window->Mode(), "edit");
        EXPECT_EQ(window->VoucherNo(), QString::fromLatin1(c.vtype).toUpper() + "-2");
        EXPECT_EQ(window->findChild<ui::DatePicker*>("DateTimePicker1")->date(), QDate(2026, 2, 20));
        EXPECT_EQ(window->findChild<QLineEdit*>("description_txt")->text(), "Second");
        EXPECT_EQ(GridLines(*window), c.loaded);
        QStringList totals;
        // The debit and credit windows have only "total", and the journal has "totaldebit" and
        // "totalcredit". totals therefore holds one or two entries, e.g. 100 + 20 gives "120".
        for (const char* box : {"total", "totaldebit", "totalcredit"}) {
            if (auto* found = window->findChild<QLineEdit*>(box)) totals << found->text();
        }
        EXPECT_EQ(totals, c.totals);
        // After a load the focus sits on the date picker, which the Tab path below relies on.
        EXPECT_EQ(QApplication::focusWidget()->objectName(), "DateTimePicker1");

        // Tab to the description, End to move past "Second", then " again" makes "Second again".
        // Tab enters the grid, where typing into row 0's description replaces "Rent" with
        // "Changed".
        Press(Qt::Key_Tab);
        Press(Qt::Key_End);
        Keys(" again");
        Press(Qt::Key_Tab);
        window->Grid()->setCurrentCell(0, ui::VoucherGrid::DescriptionColumn);
        Keys("Changed");
        Press(Qt::Key_Return);
        SaveWithTheKeyboard();
        EXPECT_EQ(window->result(), QDialog::Accepted) << dialogs_.Texts().join("|").toStdString();
        // second is kept alive so its c_str stays valid through Stored.
        const std::string second = QString::fromLatin1(c.vtype).toUpper().toStdString() + "-2";
        EXPECT_EQ(Stored(c.vtype, second.c_str()), c.stored);
        const QStringList vouchers = Vouchers(c.vtype);
        ASSERT_EQ(vouchers.size(), 2);  // changed in place: no third voucher
        // The amount is not checked, only the number, the date kept from the load, and the changed
        // description. The voucher number order puts the "-2" voucher second.
        EXPECT_TRUE(vouchers[1].startsWith(QString::fromStdString(second) + "|2/20/2026|Second again|"))
            << vouchers[1].toStdString();
    }
    EXPECT_TRUE(dialogs_.shown.empty()) << dialogs_.Texts().join("|").toStdString();
}

// DV-2 has two lines (40 + 10), so its voucher total is 50. The search kinds are "1" debit, "2"
// credit and "3" journal.
TEST_F(VoucherBooksTest, TheSearchFindsByNumberAccountDatesAndAmount) {
    Book("CreateDebitVoucher", "1/10/2026", "Rent", {"5||100"});
    Book("CreateDebitVoucher", "2/15/2026", "Supplies", {"2-1||40", "5||10"});
    Book("CreateDebitVoucher", "3/20/2026", "Salaries", {"1-2||300"});
    Book("CreateCreditVoucher", "2/1/2026", "Receipt", {"4||500"});
    struct Case {
        const char* name;
        const char* kind;
        std::function<void(ui::TForm17&)> criteria;
        QStringList found;
    };
    // box fills a named line edit. amount returns criteria that set the comparison combo and the
    // amount box.
    const auto box = [](ui::TForm17& s, const char* name, const char* text) {
        s.findChild<QLineEdit*>(name)->setText(QString::fromUtf8(text));
    };
    const auto amount = [box](const char* comparison, const char* value) {
        return [=](ui::TForm17& s) {
            s.findChild<QComboBox*>("amountfindcombo")->setCurrentText(comparison);
            box(s, "amountfind", value);
        };
    };
    // Account "5" finds DV-2 through its second line and reports the voucher total of 50, not the
    // line's 10. The date range includes both ends: 3/20 keeps DV-3. Comparisons are strict: ">"
    // 50 drops DV-2, and "<" 100 drops DV-1.
    const Case cases[] = {
        {"everything", "1", [](ui::TForm17&) {},
         {"DV-1|1/10/2026|Rent|100.00", "DV-2|2/15/2026|Supplies|50.00", "DV-3|3/20/2026|Salaries|300.00"}},
        {"number", "1", [&](ui::TForm17& s) { box(s, "vouchernofind", "DV-2"); }, {"DV-2|2/15/2026|Supplies|50.00"}},
        {"account", "1", [&](ui::TForm17& s) { box(s, "acccodefind", "5"); },
         {"DV-1|1/10/2026|Rent|100.00", "DV-2|2/15/2026|Supplies|50.00"}},
        {"dates", "1",
         [](ui::TForm17& s) {
             s.findChild<ui::DatePicker*>("datefromfind")->setDate(QDate(2026, 2, 1));
             s.findChild<ui::DatePicker*>("datetofind")->setDate(QDate(2026, 3, 20));
         },
         {"DV-2|2/15/2026|Supplies|50.00", "DV-3|3/20/2026|Salaries|300.00"}},
        {"more than", "1", amount(">", "50"), {"DV-1|1/10/2026|Rent|100.00", "DV-3|3/20/2026|Salaries|300.00"}},
        {"equal", "1", amount("=", "50"), {"DV-2|2/15/2026|Supplies|50.00"}},
        {"less than", "1", amount("<", "100"), {"DV-2|2/15/2026|Supplies|50.00"}},
        {"credit vouchers", "2", [](ui::TForm17&) {}, {"CV-1|2/1/2026|Receipt|500.00"}},
        {"journal vouchers", "3", [](ui::TForm17&) {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The search window is built on the stack and never shown. The criteria are set on its
        // widgets before BitBtn1 runs the search.
        ui::TForm17 search(context_, nullptr);
        search.SetSearchKind(QString::fromLatin1(c.kind));
        c.criteria(search);
        search.findChild<QPushButton*>("BitBtn1")->click();
        QStringList found;
        // The result columns are number, date, description and amount.
        for (int i = 0; i < search.Results()->topLevelItemCount(); ++i) {
            const auto* row = search.Results()->topLevelItem(i);
            found << QStringList{row->text(0), row->text(1), row->text(2), row->text(3)}.join('|');
        }
        EXPECT_EQ(found, c.found);
    }
    EXPECT_TRUE(dialogs_.shown.empty()) << dialogs_.Texts().join("|").toStdString();
}

// ToolButton8 is an action, not a button, so findChild<QPushButton*> returns null and the action
// is triggered instead. Both ways out reject the window and book nothing.
TEST_F(VoucherBooksTest, CancelAndExitBookNothing) {
    for (const char* leave : {"cancelbtn", "ToolButton8"}) {
        SCOPED_TRACE(leave);
        auto window = Open<ui::TForm13>();
        TypeHeader("Never");
        TypeLine({"5", "", "10"});
        if (auto* button = window->findChild<QPushButton*>(leave)) {
            button->click();
        } else {
            window->findChild<QAction*>(leave)->trigger();
        }
        EXPECT_EQ(window->result(), QDialog::Rejected);
    }
    EXPECT_TRUE(Vouchers("dv").isEmpty());
    EXPECT_TRUE(dialogs_.shown.empty()) << dialogs_.Texts().join("|").toStdString();
}

}  // namespace
