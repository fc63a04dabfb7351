// What users type is never lost without a word: an amount still in its cell editor is saved,
// closing a window with typed data asks first, opening balances show their totals, and the chart
// shows an account as the books hold it after a save. Against a real quillmark-server.
#include <QAbstractButton>
#include <QAction>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QTest>

#include "tests/support/https_client.hpp"
#include "tests/support/temp_server.hpp"
#include "tests/ui/account_test_support.hpp"
#include "tests/ui/client_fixture.hpp"
#include "tests/ui/voucher_test_support.hpp"
#include "ui/accounts/AccountTree.hpp"
#include "ui/accounts/Accchartformf.hpp"
#include "ui/accounts/Openingbalancesformf.hpp"
#include "ui/common/AmountFit.hpp"
#include "ui/common/UnsavedInput.hpp"
#include "ui/main/Optionsformf.hpp"
#include "wire/reply.hpp"

namespace {

using test_support::TempServer;

class UnsavedInputTest : public test_support::ClientFixture {
protected:
    UnsavedInputTest() {
        const auto reply = test_support::Call(books_.Port(), "/Login",
                                              std::string("<Login><user>admin</user><password>") +
                                                  TempServer::kAdminPassword + "</password></Login>");
        data_.SetPort(std::to_string(books_.Port()));
        data_.SetSessionId(wire::ReadChildText(reply.document_element(), "sessionid"));
    }

    template <class Widget>
    static Widget* Find(const QWidget& window, const char* name) {
        auto* found = window.findChild<Widget*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    static QString Text(const QWidget& window, const char* box) { return Find<QLineEdit>(window, box)->text(); }
    static int RowOf(const QTableWidget& grid, const QString& code) {
        for (int row = 0; row < grid.rowCount(); ++row) {
            if (grid.item(row, ui::TForm16::CodeColumn)->text() == code) return row;
        }
        return -1;
    }
    // Opens a cell's editor and types into it, leaving the editor open (no Enter, no Tab).
    static void TypeWithoutLeaving(QTableWidget& grid, int row, int column, const QString& keys) {
        grid.setCurrentCell(row, column);
        grid.editItem(grid.item(row, column));
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        ASSERT_NE(editor, nullptr);
        editor->selectAll();
        QTest::keyClick(editor, Qt::Key_Backspace);
        QTest::keyClicks(editor, keys);
    }
    // The opening amounts the service holds for `code`, as "debit/credit".
    QString StoredOpening(const QString& code) {
        ui::TForm16 window(context_, nullptr);
        const QTableWidget& grid = *window.Grid();
        const int row = RowOf(grid, code);
        return grid.item(row, ui::TForm16::DebitColumn)->text() + "/" + grid.item(row, ui::TForm16::CreditColumn)->text();
    }
    // Closes `window` through its close box and says whether it closed.
    static bool CloseBox(QWidget& window) {
        window.close();
        return !window.isVisible();
    }

    TempServer books_;
};

// The tool bar's Save takes no focus, so the amount still in its editor was dropped before.
TEST_F(UnsavedInputTest, ToolBarSaveTakesTheAmountStillInItsEditor) {
    {
        ui::TForm16 window(context_, nullptr);
        ASSERT_TRUE(test_support::Activate(window));
        QTableWidget& grid = *window.Grid();
        TypeWithoutLeaving(grid, RowOf(grid, "1-1-1"), ui::TForm16::DebitColumn, "250");
        ASSERT_NE(qobject_cast<QLineEdit*>(QApplication::focusWidget()), nullptr) << "the edit is still open";
        Find<QAction>(window, "ToolButton1")->trigger();
        EXPECT_EQ(window.result(), QDialog::Accepted);
        EXPECT_EQ(dialogs_.questions.size(), 1) << "250 against 0 differs, and is confirmed";
    }
    EXPECT_EQ(StoredOpening("1-1-1"), "250.00/0.00");
}

TEST_F(UnsavedInputTest, OpeningBalancesShowTheirTotalsAndConfirmADifference) {
    ui::TForm16 window(context_, nullptr);
    ASSERT_TRUE(test_support::Activate(window));
    QTableWidget& grid = *window.Grid();
    EXPECT_EQ(Text(window, "totaldebit"), "0.00");
    EXPECT_EQ(Text(window, "difference"), "0.00");
    TypeWithoutLeaving(grid, RowOf(grid, "1-1-1"), ui::TForm16::DebitColumn, "26000");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    TypeWithoutLeaving(grid, RowOf(grid, "1-1-2"), ui::TForm16::DebitColumn, "234.5");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    TypeWithoutLeaving(grid, RowOf(grid, "3"), ui::TForm16::CreditColumn, "25000");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(Text(window, "totaldebit"), "26,234.50");
    EXPECT_EQ(Text(window, "totalcredit"), "25,000.00");
    EXPECT_EQ(Text(window, "difference"), "1,234.50");

    dialogs_.answerYes = false;  // not now: nothing is sent and the window stays
    Find<QAction>(window, "ToolButton1")->trigger();
    ASSERT_EQ(dialogs_.questions.size(), 1);
    EXPECT_EQ(dialogs_.questions[0], "The opening debits (26,234.50) and credits (25,000.00) differ by 1,234.50. "
                                     "Save them anyway?");
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(StoredOpening("3"), "0.00/0.00");

    dialogs_.answerYes = true;  // the rest follows in another sitting
    Find<QAction>(window, "ToolButton1")->trigger();
    EXPECT_EQ(window.result(), QDialog::Accepted);
    EXPECT_EQ(StoredOpening("3"), "0.00/25000.00");

    // Every amount column and total box shows twelve digits and two decimals whole.
    ui::TForm16 again(context_, nullptr);
    const int widest = QFontMetrics(again.Grid()->font()).horizontalAdvance(ui::kWidestAmount);
    for (const int column : {int(ui::TForm16::DebitColumn), int(ui::TForm16::CreditColumn)}) {
        EXPECT_GT(again.Grid()->columnWidth(column), widest + 8) << column;
        EXPECT_EQ(again.Grid()->item(0, column)->textAlignment(), int(Qt::AlignRight | Qt::AlignVCenter)) << column;
    }
    for (const char* box : {"totaldebit", "totalcredit", "difference"}) {
        auto* total = Find<QLineEdit>(again, box);
        EXPECT_GT(total->width(), QFontMetrics(total->font()).horizontalAdvance("888,888,888,888.88") + 8) << box;
    }
}

TEST_F(UnsavedInputTest, OpeningBalancesAskBeforeTypedAmountsAreThrownAway) {
    ui::TForm16 window(context_, nullptr);
    ASSERT_TRUE(test_support::Activate(window));
    EXPECT_FALSE(window.HasUnsavedInput());
    QTableWidget& grid = *window.Grid();
    TypeWithoutLeaving(grid, RowOf(grid, "2-1"), ui::TForm16::CreditColumn, "75");
    EXPECT_TRUE(window.HasUnsavedInput()) << "an amount still in its editor counts";

    dialogs_.answerYes = false;
    Find<QAction>(window, "ToolButton4")->trigger();  // Exit
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(CloseBox(window));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);  // the edit ends; still unsaved
    QTest::keyClick(grid.viewport(), Qt::Key_Escape);
    EXPECT_TRUE(window.isVisible());
    ASSERT_EQ(dialogs_.questions.size(), 3);
    EXPECT_EQ(dialogs_.questions[0], ui::kDiscardQuestion);

    dialogs_.answerYes = true;
    EXPECT_TRUE(CloseBox(window));
    EXPECT_EQ(StoredOpening("2-1"), "0.00/0.00");

    // Nothing typed: the window closes at once, as it always did.
    ui::TForm16 untouched(context_, nullptr);
    ASSERT_TRUE(test_support::Activate(untouched));
    dialogs_.Clear();
    EXPECT_TRUE(CloseBox(untouched));
    EXPECT_TRUE(dialogs_.questions.isEmpty());
}

TEST_F(UnsavedInputTest, OptionsAskBeforeTypedOptionsAreThrownAway) {
    ui::TForm4 window(context_, nullptr);
    ASSERT_TRUE(test_support::Activate(window));
    EXPECT_FALSE(window.HasUnsavedInput());
    EXPECT_TRUE(CloseBox(window));
    EXPECT_TRUE(dialogs_.questions.isEmpty());

    ui::TForm4 typed(context_, nullptr);
    ASSERT_TRUE(test_support::Activate(typed));
    Find<QPlainTextEdit>(typed, "Address_txt")->setPlainText("1 Harbour Road");
    dialogs_.answerYes = false;
    QTest::keyClick(&typed, Qt::Key_Escape);
    EXPECT_FALSE(CloseBox(typed));
    EXPECT_EQ(dialogs_.questions, (QStringList{ui::kDiscardQuestion, ui::kDiscardQuestion}));
    Find<QAbstractButton>(typed, "BitBtn1")->click();  // Cancel says what it does
    EXPECT_FALSE(typed.isVisible());
    EXPECT_EQ(dialogs_.questions.size(), 2);
}

TEST_F(UnsavedInputTest, ChartPagesAskBeforeATypedNameIsThrownAway) {
    data_.AddRole("CREATE_ACCOUNTS");
    data_.AddRole("MODIFY_ACCOUNTS");
    ui::TForm12 window(context_, nullptr);
    ASSERT_TRUE(test_support::Activate(window));
    window.Tree()->setCurrentIndex(test_support::Node(*window.Tree(), "5 - Expenses"));
    Find<QAction>(window, "ToolButton3")->trigger();  // change page, nothing changed yet
    EXPECT_FALSE(window.HasUnsavedInput());
    Find<QAction>(window, "ToolButton1")->trigger();  // create page
    Find<QLineEdit>(window, "accname")->setText("Rent");
    EXPECT_TRUE(window.HasUnsavedInput());
    dialogs_.answerYes = false;
    Find<QAction>(window, "ToolButton9")->trigger();  // Exit
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_FALSE(CloseBox(window));
    EXPECT_EQ(dialogs_.questions.size(), 3);
    Find<QAbstractButton>(window, "BitBtn2")->click();  // the page's own Cancel empties it
    EXPECT_FALSE(window.HasUnsavedInput());
    EXPECT_TRUE(CloseBox(window));
}

// The display boxes showed the old name after a rename while the tree showed the new one.
TEST_F(UnsavedInputTest, ChartDetailsShowTheAccountAsTheBooksHoldItAfterASave) {
    data_.AddRole("MODIFY_ACCOUNTS");
    data_.AddRole("CREATE_ACCOUNTS");
    ui::TForm12 window(context_, nullptr);
    window.Tree()->setCurrentIndex(test_support::Node(*window.Tree(), "4 - Income"));
    EXPECT_EQ(Text(window, "accnamedisp"), " Income");
    Find<QAction>(window, "ToolButton3")->trigger();
    Find<QLineEdit>(window, "accnameedit")->setText(" Revenue");
    Find<QLineEdit>(window, "accdiscedit")->setText("Sales and fees");
    Find<QAbstractButton>(window, "BitBtn4")->click();
    ASSERT_TRUE(dialogs_.shown.empty()) << dialogs_.Texts().join("\n").toStdString();
    EXPECT_TRUE(test_support::Node(*window.Tree(), "4 - Revenue").isValid());
    EXPECT_EQ(Text(window, "acccodedisp"), "4");
    EXPECT_EQ(Text(window, "accnamedisp"), " Revenue");
    EXPECT_EQ(Text(window, "accdiscdisp"), "Sales and fees");

    // A create under it shows the parent renamed in its Parent Account box afterwards too.
    Find<QAction>(window, "ToolButton1")->trigger();
    EXPECT_EQ(Text(window, "paccount"), "4 Revenue(" + QString::number(window.CurrentId()) + ")");
}

}  // namespace
