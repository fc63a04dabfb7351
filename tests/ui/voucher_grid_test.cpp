// The voucher grid under the keyboard, over a crafted chart: the key filter, Enter's moves and the
// line it appends, Tab out of the grid, the ellipsis, and amounts that are no numbers.
#include <QAction>
#include "ui/vouchers/DatePicker.hpp"
#include <QLineEdit>
#include <QPushButton>

#include "tests/ui/account_test_support.hpp"
#include "tests/ui/client_fixture.hpp"
#include "tests/ui/voucher_test_support.hpp"
#include "ui/vouchers/Dvformf.hpp"
#include "ui/vouchers/Jvformf.hpp"

namespace {

using test_support::ChartAccount;
using test_support::GridLines;
using test_support::Keys;
using test_support::Press;
using test_support::ScriptedReply;
using test_support::TypeLine;
using ui::VoucherGrid;

const std::string kChart = "<r><isSuccess>1</isSuccess><Accounts>" + ChartAccount(1, 0, "5", "Expenses", "Expense") +
                           ChartAccount(2, 0, "4", "Income", "Income") + ChartAccount(3, 0, "1", "Assets") +
                           ChartAccount(4, 3, "1-1", "Cash") + "</Accounts></r>";

class VoucherGridTest : public test_support::ClientFixture {
protected:
    VoucherGridTest() {
        data_.SetSessionId("s1");
        picker_.Install(context_);
    }

    // Opens the window on screen with the focus in line 1's account code.
    template <class Window>
    std::unique_ptr<Window> OpenAtTheGrid() {
        server_.Enqueue(ScriptedReply::Xml(kChart));
        auto window = std::make_unique<Window>(context_, nullptr);
        EXPECT_TRUE(test_support::Activate(*window));
        Press(Qt::Key_Tab);
        Press(Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), window->Grid());
        return window;
    }
    static QPoint Current(const VoucherGrid& grid) { return {grid.currentColumn(), grid.CurrentLine()}; }

    test_support::ScriptedPicker picker_;
};

TEST_F(VoucherGridTest, EnterWalksTheEditableCellsAndAppendsOnlyAfterACompleteLine) {
    auto window = OpenAtTheGrid<ui::TForm13>();
    VoucherGrid& grid = *window->Grid();
    EXPECT_EQ(window->findChild<ui::DatePicker*>("DateTimePicker1")->date(), QDate::currentDate());
    EXPECT_EQ(window->findChild<QLineEdit*>("total")->text(), "");  // until the first amount
    EXPECT_EQ(window->Mode(), "new");
    EXPECT_EQ(Current(grid), QPoint(VoucherGrid::CodeColumn, 1));
    Keys("5");
    Press(Qt::Key_Return);  // the name column is skipped
    EXPECT_EQ(Current(grid), QPoint(VoucherGrid::DescriptionColumn, 1));
    EXPECT_NE(grid.Editor(), nullptr);
    Press(Qt::Key_Return);
    EXPECT_EQ(Current(grid), QPoint(VoucherGrid::AmountColumn, 1));
    Press(Qt::Key_Return);  // no amount: no new line
    EXPECT_EQ(grid.LineCount(), 1);
    EXPECT_EQ(Current(grid), QPoint(VoucherGrid::AmountColumn, 1));

    Keys("0");
    Press(Qt::Key_Return);  // "0" is an amount
    EXPECT_EQ(grid.LineCount(), 2);
    EXPECT_EQ(Current(grid), QPoint(VoucherGrid::CodeColumn, 2));
    TypeLine({"", "", "9"});  // an amount without a code: no new line
    EXPECT_EQ(grid.LineCount(), 2);
    EXPECT_EQ(GridLines(*window), (QStringList{"5|Expenses||0", "|||9"}));
    EXPECT_EQ(window->findChild<QLineEdit*>("total")->text(), "9");
}

TEST_F(VoucherGridTest, TheAmountColumnTakesDigitsAndPointsOnlyAndIsRightAligned) {
    auto window = OpenAtTheGrid<ui::TForm13>();
    VoucherGrid& grid = *window->Grid();
    TypeLine({"4", "a-b c 1,2"});
    Keys("a1b.2- 3");
    EXPECT_EQ(grid.Editor()->alignment() & Qt::AlignRight, Qt::AlignRight);
    Press(Qt::Key_Backspace);
    Keys("4");
    Press(Qt::Key_Tab);
    EXPECT_EQ(GridLines(*window), QStringList{"4|Income|a-b c 1,2|1.24"});
    EXPECT_EQ(grid.item(0, VoucherGrid::AmountColumn)->textAlignment() & Qt::AlignRight, Qt::AlignRight);
    EXPECT_FALSE(grid.item(0, VoucherGrid::NameColumn)->flags() & Qt::ItemIsEditable);
    EXPECT_FALSE(grid.item(0, VoucherGrid::FixedColumn)->flags() & Qt::ItemIsEditable);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), "savebtn");
}

TEST_F(VoucherGridTest, AJournalLineWithOnlyACreditAmountAppendsNoLine) {
    auto window = OpenAtTheGrid<ui::TForm15>();
    VoucherGrid& grid = *window->Grid();
    TypeLine({"5", "", "", "12abc"});  // the credit column has no key filter
    EXPECT_EQ(grid.LineCount(), 1);
    ASSERT_EQ(dialogs_.shown.size(), 1u);  // the credit is no number: the totals stop
    EXPECT_EQ(dialogs_.shown[0].icon, ui::MessageIcon::Error);
    EXPECT_TRUE(dialogs_.shown[0].text.contains("\"12abc\"")) << dialogs_.shown[0].text.toStdString();
    EXPECT_EQ(window->findChild<QLineEdit*>("totalcredit")->text(), "0");  // as the empty debit left it

    grid.setCurrentCell(0, VoucherGrid::AmountColumn);
    TypeLine({"0", "7"});  // a debit amount "0" lets the line be followed
    EXPECT_EQ(grid.LineCount(), 2);
    EXPECT_EQ(window->findChild<QLineEdit*>("totaldebit")->text(), "0");
    EXPECT_EQ(window->findChild<QLineEdit*>("totalcredit")->text(), "7");
}

TEST_F(VoucherGridTest, AnAmountThatIsNoNumberKeepsThePreviousTotalAndIsStillSent) {
    auto window = OpenAtTheGrid<ui::TForm13>();
    TypeLine({"5", "", "5"});
    EXPECT_EQ(window->findChild<QLineEdit*>("total")->text(), "5");
    TypeLine({"4", "", "1.2.3"});
    ASSERT_EQ(dialogs_.shown.size(), 1u);
    EXPECT_EQ(dialogs_.shown[0].icon, ui::MessageIcon::Error);
    EXPECT_TRUE(dialogs_.shown[0].text.contains("\"1.2.3\"")) << dialogs_.shown[0].text.toStdString();
    EXPECT_EQ(window->findChild<QLineEdit*>("total")->text(), "5");

    server_.Enqueue(ScriptedReply::Xml("<r><isSuccess>0</isSuccess><error>Line 2: bad amount</error></r>"));
    window->findChild<QPushButton*>("savebtn")->click();
    EXPECT_NE(server_.Requests().back().body.find("<amount>1.2.3</amount>"), std::string::npos);
    EXPECT_EQ(dialogs_.Texts().last(), "Line 2: bad amount");
}

TEST_F(VoucherGridTest, CodesResolveThroughTheLookupTheEllipsisAndThePicker) {
    auto window = OpenAtTheGrid<ui::TForm13>();
    VoucherGrid& grid = *window->Grid();
    TypeLine({"1-1", "", "1"});  // a group account's code resolves like any other
    picker_.answers = {ui::AccountChoice{"5", "picked"}};
    TypeLine({"9", "", "2"});  // not in the lookup: the picker; the name comes from the lookup
    picker_.answers = {std::nullopt};
    Keys("77");
    Press(Qt::Key_Return);  // the picker closed without a choice: code and name empty
    EXPECT_EQ(picker_.opened, 2);
    EXPECT_EQ(GridLines(*window), (QStringList{"1-1|Cash||1", "5|Expenses||2", "|||"}));

    grid.setCurrentCell(2, VoucherGrid::CodeColumn);
    Keys("x");
    picker_.answers = {ui::AccountChoice{"4", "Income"}};
    Press(Qt::Key_Down, Qt::AltModifier);  // the ellipsis from the keyboard replaces the typed text
    EXPECT_EQ(grid.Editor()->text(), "4");
    picker_.answers = {std::nullopt};
    grid.Editor()->findChild<QAction*>("EllipsisButton")->trigger();
    EXPECT_EQ(grid.Editor()->text(), "");
    picker_.answers = {ui::AccountChoice{"5", "Expenses"}};
    grid.Editor()->findChild<QAction*>("EllipsisButton")->trigger();
    Press(Qt::Key_Return);
    EXPECT_EQ(picker_.opened, 5);
    EXPECT_EQ(grid.Cell(3, VoucherGrid::NameColumn), "Expenses");
    EXPECT_TRUE(dialogs_.shown.empty());
}

TEST_F(VoucherGridTest, LeavingTheGridRemovesBlankLinesButNeverLineOne) {
    auto window = OpenAtTheGrid<ui::TForm15>();
    VoucherGrid& grid = *window->Grid();
    const std::vector<app::VoucherLine> lines{
        {"", "", "", "", ""},     {"5", "Expenses", "", "1", ""}, {" ", "", "note", " ", ""},
        {"", "", "", "", ""},     {"", "", "", "", "100"},         {"", "", "", "2", ""},
    };
    grid.Reset();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) grid.AppendLine();
        grid.WriteLine(static_cast<int>(i) + 1, lines[i]);
    }
    window->findChild<QLineEdit*>("description_txt")->setFocus();  // the focus leaves the grid
    EXPECT_EQ(GridLines(*window), (QStringList{"||||", "5|Expenses||1|", "|||2|"}));

    grid.setFocus();
    grid.setCurrentCell(2, VoucherGrid::AmountColumn);
    Press(Qt::Key_F2);
    Press(Qt::Key_Backspace);
    Press(Qt::Key_Tab);  // the edit ends first, then its line goes
    EXPECT_EQ(GridLines(*window), (QStringList{"||||", "5|Expenses||1|"}));
}

TEST_F(VoucherGridTest, EscapeEndsACellEditButNeverClosesTheWindow) {
    auto window = OpenAtTheGrid<ui::TForm13>();
    TypeLine({"5", "Paper"});
    Keys("3");
    Press(Qt::Key_Escape);  // the edit is dropped
    EXPECT_EQ(window->Grid()->Editor(), nullptr);
    Press(Qt::Key_Escape);
    Press(Qt::Key_Escape);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->result(), 0);
    EXPECT_EQ(GridLines(*window), QStringList{"5|Expenses|Paper|"});
}

// Alt+S presses "&Save Changes" from inside an open cell: the cell's text is kept and sent.
TEST_F(VoucherGridTest, TheSaveMnemonicFromAnOpenCellSendsItsText) {
    auto window = OpenAtTheGrid<ui::TForm13>();
    TypeLine({"5", "Paper"});
    Keys("42.5");
    ASSERT_NE(window->Grid()->Editor(), nullptr);
    server_.Enqueue(ScriptedReply::Xml("<r><isSuccess>1</isSuccess></r>"));
    Press(Qt::Key_S, Qt::AltModifier);
    QTRY_COMPARE_WITH_TIMEOUT(window->result(), int(QDialog::Accepted), 30000);
    ASSERT_EQ(server_.Requests().size(), 2u);
    EXPECT_NE(server_.Requests()[1].body.find("<acccode>5</acccode><description>Paper</description><amount>42.5</amount>"),
              std::string::npos)
        << server_.Requests()[1].body;
}

}  // namespace
