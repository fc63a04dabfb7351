// The account windows and the company options against a real quillmark-server over HTTPS, on the
// standard chart of fresh books:
//   1 Assets (1) > 1-1 Cash and bank (2) > 1-1-1 Cash in hand (3), 1-1-2 Cash at bank (4);
//   1-2 Accounts receivable (5); 2 Liabilities (6) > 2-1 Accounts payable (7); 3 Capital (8);
//   4 Income (9); 5 Expenses (10).
#include <QAction>
#include <QDir>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

#include "tests/support/https_client.hpp"
#include "tests/support/temp_server.hpp"
#include "tests/ui/account_test_support.hpp"
#include "tests/ui/client_fixture.hpp"
#include "ui/accounts/AccountTree.hpp"
#include "ui/accounts/Accchartformf.hpp"
#include "ui/accounts/Acclistformf.hpp"
#include "ui/accounts/Openingbalancesformf.hpp"
#include "ui/common/AmountFit.hpp"
#include "ui/common/Artwork.hpp"
#include "ui/main/Mainformf.hpp"
#include "ui/main/Optionsformf.hpp"
#include "wire/reply.hpp"

namespace {

using test_support::ClientFixture;
using test_support::ExpandedNodes;
using test_support::Node;
using test_support::Shape;
using test_support::TempServer;

// A session of the books' administrator, who holds every role on the server; the client's own
// role list starts empty, so each test grants what it tries.
class BooksTest : public ClientFixture {
protected:
    // Members are built before a constructor body runs, so books_ is already up when this logs in
    // as the administrator; the port and the session id from the reply's "sessionid" element are
    // then stored in data_ for the windows the tests open.
    BooksTest() {
        const auto reply = test_support::Call(books_.Port(), "/Login",
                                              std::string("<Login><user>admin</user><password>") +
                                                  TempServer::kAdminPassword + "</password></Login>");
        data_.SetPort(std::to_string(books_.Port()));
        data_.SetSessionId(wire::ReadChildText(reply.document_element(), "sessionid"));
    }

    // A missing child is recorded as a non-fatal failure that carries its object name, and nullptr
    // is returned to the caller.
    template <class Widget>
    static Widget* Find(const QWidget& window, const char* name) {
        auto* found = window.findChild<Widget*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    static QString Text(const QWidget& window, const char* box) { return Find<QLineEdit>(window, box)->text(); }
    // Sets the text directly, so no key events reach the box; the window reads the text only when
    // a command runs.
    static void Type(const QWidget& window, const char* box, const QString& text) {
        Find<QLineEdit>(window, box)->setText(text);
    }
    // Fires the QAction with that object name, so a menu item and a tool button can each be driven
    // by their own name.
    static void Trigger(const QWidget& window, const char* action) { Find<QAction>(window, action)->trigger(); }
    // QAbstractButton covers push buttons and tool buttons alike, so one helper clicks either
    // kind.
    static void Click(const QWidget& window, const char* button) {
        Find<QAbstractButton>(window, button)->click();
    }

    // Each test gets its own server, so each one starts on the fresh chart listed above and
    // nothing carries over between tests.
    TempServer books_;
};

// The window is built only by Open, so a test can grant roles in data_ before the window exists.
class ChartWindowTest : public BooksTest {
protected:
    // ASSERT_TRUE inside a void helper only returns from the helper; the calling test goes on
    // after the failure is recorded.
    void Select(const char* caption) {
        const QModelIndex node = Node(*window_->Tree(), QString::fromUtf8(caption));
        ASSERT_TRUE(node.isValid()) << caption;
        window_->Tree()->setCurrentIndex(node);
    }
    // Collects the captions of the node's direct children only; an unknown caption gives an
    // invalid node, the loop test fails at once, and the list comes back empty.
    QStringList Children(const char* caption) const {
        QStringList captions;
        const QModelIndex node = Node(*window_->Tree(), QString::fromUtf8(caption));
        const QAbstractItemModel& chart = *window_->Tree()->model();
        for (int i = 0; node.isValid() && i < chart.rowCount(node); ++i) captions << chart.index(i, 0, node).data().toString();
        return captions;
    }
    void Open() { window_ = std::make_unique<ui::TForm12>(context_, nullptr); }

    std::unique_ptr<ui::TForm12> window_;
};

// A fresh window opens on the display page and shows every account, with only the root expanded.
TEST_F(ChartWindowTest, ShowsTheChartAndTheSelectedAccount) {
    Open();
    const auto& window = *window_;
    EXPECT_EQ(window.windowTitle(), "Chart of Accounts");
    EXPECT_EQ(window.CurrentPage(), ui::TForm12::DisplayPage);
    EXPECT_EQ(Shape(*window.Tree()),
              (QStringList{"Chart of Accounts", "  1 - Assets", "    1-1 - Cash and bank", "      1-1-1 - Cash in hand",
                           "      1-1-2 - Cash at bank", "    1-2 - Accounts receivable", "  2 - Liabilities",
                           "    2-1 - Accounts payable", "  3 - Capital", "  4 - Income", "  5 - Expenses"}));
    EXPECT_EQ(ExpandedNodes(*window.Tree()), QStringList{"Chart of Accounts"});
    EXPECT_TRUE(dialogs_.shown.empty());

    Select("1-1-2 - Cash at bank");
    // The details boxes follow the current node as soon as it changes; no command is needed.
    EXPECT_EQ(Text(window, "acccodedisp"), "1-1-2");
    EXPECT_EQ(Text(window, "acctypedisp"), "Asset");
    EXPECT_EQ(Text(window, "accnamedisp"), " Cash at bank");
    EXPECT_EQ(Text(window, "accdiscdisp"), "");
    // The id 4 is the id of Cash at bank in the chart above.
    EXPECT_EQ(window.CurrentId(), 4);

    Select("Chart of Accounts");  // the chart itself: the details stay, Create makes a top-level account
    // The root node has the code "Chart" and the id 0, which sets it apart from every real
    // account.
    EXPECT_EQ(window.CurrentCode(), "Chart");
    EXPECT_EQ(window.CurrentId(), 0);
    EXPECT_EQ(Text(window, "acccodedisp"), "1-1-2");
}

// Icons are compared by cacheKey: the cash group's decoration must equal the open-folder icon
// while it is expanded and differ from it once it is collapsed.
TEST_F(ChartWindowTest, ExpandAllAndCollapseAllReachEveryLevel) {
    Open();
    const qint64 open = ui::artwork::AccountNodeIcon(true).cacheKey();
    const QModelIndex cash = Node(*window_->Tree(), "1-1 - Cash and bank");
    const auto icon = [&] { return cash.data(Qt::DecorationRole).value<QIcon>().cacheKey(); };
    // ToolButton7 and the ExpandAll1 menu action both expand every level; ToolButton6 and
    // CollapseAll1 both collapse them all.
    Trigger(*window_, "ToolButton7");
    for (const char* group : {"Chart of Accounts", "1 - Assets", "1-1 - Cash and bank", "2 - Liabilities"}) {
        EXPECT_TRUE(ExpandedNodes(*window_->Tree()).contains(group)) << group;
    }
    EXPECT_EQ(icon(), open);
    Trigger(*window_, "ToolButton6");
    // After a collapse not even the root is left expanded.
    EXPECT_TRUE(ExpandedNodes(*window_->Tree()).isEmpty());
    EXPECT_NE(icon(), open);
    Trigger(*window_, "ExpandAll1");
    EXPECT_TRUE(ExpandedNodes(*window_->Tree()).contains("1-1 - Cash and bank"));
    Trigger(*window_, "CollapseAll1");
    EXPECT_TRUE(ExpandedNodes(*window_->Tree()).isEmpty());
}

// Create takes its parent from the node that is current when the command runs, and it keeps that
// parent even if the selection changes later.
TEST_F(ChartWindowTest, CreatesUnderTheAccountSelectedWhenThePageOpened) {
    data_.AddRole("CREATE_ACCOUNTS");
    Open();
    const auto& window = *window_;
    Select("2 - Liabilities");
    Trigger(window, "ToolButton1");
    EXPECT_EQ(window.CurrentPage(), ui::TForm12::CreatePage);
    // The parent box shows the code, the name and, in brackets, the id: 6 is the id of
    // Liabilities.
    EXPECT_EQ(Text(window, "paccount"), "2 Liabilities(6)");
    // A child account takes its parent's type, so the type box is filled in and cannot be edited.
    EXPECT_EQ(Text(window, "acctype"), "Liability");
    EXPECT_TRUE(Find<QLineEdit>(window, "acctype")->isReadOnly());

    Select("3 - Capital");  // the page and its target stay with Liabilities
    EXPECT_EQ(Text(window, "acccodedisp"), "3");
    EXPECT_EQ(Text(window, "paccount"), "2 Liabilities(6)");
    Type(window, "accname", " Bank loan");
    Type(window, "description", "Five years");
    // BitBtn1 saves the new account; on success the window reloads the tree and goes back to the
    // display page.
    Click(window, "BitBtn1");

    EXPECT_TRUE(dialogs_.shown.empty()) << dialogs_.Texts().join("\n").toStdString();
    EXPECT_EQ(window.CurrentPage(), ui::TForm12::DisplayPage);
    // The new account gets the next code under its parent: after 2-1 comes 2-2.
    EXPECT_EQ(Children("2 - Liabilities"), (QStringList{"2-1 - Accounts payable", "2-2 - Bank loan"}));
    // The reload builds a fresh tree, so only the root is expanded again.
    EXPECT_EQ(ExpandedNodes(*window.Tree()), QStringList{"Chart of Accounts"});
    const auto loan = ui::NodeRecord(Node(*window.Tree(), "2-2 - Bank loan"));
    // The record is checked before it is dereferenced below.
    ASSERT_TRUE(loan);
    EXPECT_EQ(loan->acctype, "Liability");
    EXPECT_EQ(loan->description, "Five years");
    // A successful save empties the create boxes, so the next Create starts blank.
    for (const char* box : {"acctype", "accname", "description"}) EXPECT_EQ(Text(window, box), "") << box;
    EXPECT_EQ(window.CurrentCode(), "3");  // a reload is no selection
    EXPECT_EQ(Text(window, "acccodedisp"), "3");
}

TEST_F(ChartWindowTest, CreatesATopLevelAccountWithTheTypedType) {
    data_.AddRole("CREATE_ACCOUNTS");
    Open();
    const auto& window = *window_;
    Select("Chart of Accounts");
    // Createnewaccount1 is the menu form of ToolButton1; with the root current there is no parent,
    // so the type must be typed.
    Trigger(window, "Createnewaccount1");
    EXPECT_EQ(Text(window, "paccount"), "");
    EXPECT_FALSE(Find<QLineEdit>(window, "acctype")->isReadOnly());
    Type(window, "acctype", "Gadget");
    Type(window, "accname", "Travel");
    Type(window, "description", "Trips");
    Click(window, "BitBtn1");
    ASSERT_EQ(dialogs_.shown.size(), 1u);  // the service names the types it knows
    // A refused save leaves the create page open and keeps what was typed, so the user can correct
    // one box and try again.
    EXPECT_TRUE(dialogs_.shown[0].text.startsWith("\"Gadget\" is not an account type")) << dialogs_.shown[0].text.toStdString();
    EXPECT_EQ(window.CurrentPage(), ui::TForm12::CreatePage);
    EXPECT_EQ(Text(window, "accname"), "Travel");

    Type(window, "acctype", "Expense");
    Click(window, "BitBtn1");
    // The count is still one, so the second save showed no new message.
    EXPECT_EQ(dialogs_.shown.size(), 1u);
    EXPECT_EQ(window.CurrentPage(), ui::TForm12::DisplayPage);
    // The new top-level account is numbered after the last one, 5 Expenses, so its code is 6.
    EXPECT_EQ(Children("Chart of Accounts").last(), "6 - Travel");
    EXPECT_EQ(ui::NodeRecord(Node(*window.Tree(), "6 - Travel"))->acctype, "Expense");
}

// The change page shows the account's code and name; its code and type cannot be changed, only the
// name and the description.
TEST_F(ChartWindowTest, ChangesNameAndDescriptionOfTheSelectedAccount) {
    data_.AddRole("MODIFY_ACCOUNTS");
    Open();
    const auto& window = *window_;
    Select("4 - Income");
    Trigger(window, "ToolButton3");
    EXPECT_EQ(window.CurrentPage(), ui::TForm12::ChangePage);
    // Unlike the create page's parent box, this box carries no id in brackets.
    EXPECT_EQ(Text(window, "pacccodeedit"), "4 Income");
    EXPECT_EQ(Text(window, "acccodeedit"), "4");
    EXPECT_EQ(Text(window, "acctypeedit"), "Income");
    EXPECT_EQ(Text(window, "accnameedit"), " Income");
    Type(window, "accdiscedit", "Sales and fees");
    // BitBtn4 saves the change and returns to the display page.
    Click(window, "BitBtn4");
    EXPECT_TRUE(dialogs_.shown.empty()) << dialogs_.Texts().join("\n").toStdString();
    EXPECT_EQ(window.CurrentPage(), ui::TForm12::DisplayPage);
    EXPECT_EQ(ui::NodeRecord(Node(*window.Tree(), "4 - Income"))->description, "Sales and fees");

    Select("4 - Income");
    // ChangeSelectedAccount1 is the menu form of ToolButton3; the description comes back from the
    // server, which shows that the first save stored it.
    Trigger(window, "ChangeSelectedAccount1");
    EXPECT_EQ(Text(window, "accdiscedit"), "Sales and fees");
    Type(window, "accnameedit", " Revenue");
    Click(window, "BitBtn4");
    // The node's caption is rebuilt from the new name, so the old caption no longer finds it.
    EXPECT_TRUE(Node(*window.Tree(), "4 - Revenue").isValid());
    for (const char* box : {"acctypeedit", "accnameedit", "accdiscedit"}) EXPECT_EQ(Text(window, box), "") << box;
}

// Only the plural role names open these commands: the singular names, and the view role, are
// refused.
TEST_F(ChartWindowTest, CreateAndChangeNeedThePluralRoles) {
    for (const char* role : {"VIEW_CHART_OF_ACCOUNTS", "CREATE_ACCOUNT", "MODIFY_ACCOUNT"}) data_.AddRole(role);
    Open();
    Select("1 - Assets");
    for (const char* command : {"ToolButton1", "Createnewaccount1", "ToolButton3", "ChangeSelectedAccount1"}) {
        // The dialog log is cleared before each command, so each one must show exactly one warning
        // of its own.
        dialogs_.Clear();
        Trigger(*window_, command);
        ASSERT_EQ(dialogs_.shown.size(), 1u) << command;
        EXPECT_EQ(dialogs_.shown[0].text, "Access Denied.");
        EXPECT_EQ(dialogs_.shown[0].caption, "Warning");
        EXPECT_EQ(dialogs_.shown[0].icon, ui::MessageIcon::Information);
        // A refused command leaves the window on the display page.
        EXPECT_EQ(window_->CurrentPage(), ui::TForm12::DisplayPage) << command;
    }
}

TEST_F(ChartWindowTest, ChangeWithoutAnAccountDoesNothingAndCancelEmptiesTheBoxes) {
    data_.AddRole("CREATE_ACCOUNTS");
    data_.AddRole("MODIFY_ACCOUNTS");
    Open();
    const auto& window = *window_;
    // With no node current, Change neither switches the page nor shows a message.
    Trigger(window, "ToolButton3");  // nothing selected yet
    EXPECT_EQ(window.CurrentPage(), ui::TForm12::DisplayPage);
    Select("Chart of Accounts");
    // The root has id 0 and is not an account, so Change does nothing here either.
    Trigger(window, "ToolButton3");
    EXPECT_EQ(window.CurrentPage(), ui::TForm12::DisplayPage);

    Select("1-2 - Accounts receivable");
    Trigger(window, "ToolButton1");
    Type(window, "accname", "Customer");
    // BitBtn2 cancels a create; the page closes and the typed name is cleared.
    Click(window, "BitBtn2");
    EXPECT_EQ(window.CurrentPage(), ui::TForm12::DisplayPage);
    EXPECT_EQ(Text(window, "accname"), "");
    Trigger(window, "ToolButton3");
    // BitBtn3 cancels a change in the same way.
    Click(window, "BitBtn3");
    EXPECT_EQ(window.CurrentPage(), ui::TForm12::DisplayPage);
    EXPECT_EQ(Text(window, "accnameedit"), "");
    // Assets still has its two children, so neither cancel sent anything to the server.
    EXPECT_EQ(Children("1 - Assets").size(), 2);
    EXPECT_TRUE(dialogs_.shown.empty());
}

TEST_F(BooksTest, PickerShowsTheChartWithCaptionsOnly) {
    // The picker loads the same chart of 11 rows, with only the root expanded.
    ui::TForm5 picker(context_, nullptr);
    EXPECT_EQ(Shape(*picker.Tree()).size(), 11);
    EXPECT_EQ(ExpandedNodes(*picker.Tree()), QStringList{"Chart of Accounts"});
    // The picker's nodes carry captions only, so NodeRecord finds no account record behind them.
    EXPECT_FALSE(ui::NodeRecord(Node(*picker.Tree(), "1 - Assets")));
    picker.Tree()->setCurrentIndex(Node(*picker.Tree(), "2-1 - Accounts payable"));
    // A double click on an account accepts the dialog and keeps that account's code and name in
    // Result.
    picker.TreeView1DblClick();
    EXPECT_EQ(picker.result(), QDialog::Accepted);
    ASSERT_TRUE(picker.Result());
    EXPECT_EQ(picker.Result()->code, "2-1");
    EXPECT_EQ(picker.Result()->name, "Accounts payable");
}

// Pictures of both account trees, opened all the way, as the offscreen platform draws them; every
// row down to the deepest account is drawn with its caption inside the tree's viewport.
TEST_F(BooksTest, ChartWindowAndPickerDrawTheirTrees) {
    ui::TForm12 chart(context_, nullptr);
    ui::TForm5 picker(context_, nullptr);
    // Each window is paired with its own tree, so one loop checks both; both windows are QDialogs.
    const std::pair<QDialog*, ui::AccountTreeView*> windows[] = {{&chart, chart.Tree()}, {&picker, picker.Tree()}};
    for (const auto& [window, tree] : windows) {
        const QString name = window->objectName();
        tree->expandAll();
        tree->setCurrentIndex(Node(*tree, "1-1-1 - Cash in hand"));
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window)) << name.toStdString();
        // The pictures go to the folder named by QUILLMARK_SCREENSHOT_DIR, or to the current
        // folder if it is unset, and the file is named after the window's object name in lower
        // case.
        const QString dir = qEnvironmentVariable("QUILLMARK_SCREENSHOT_DIR", QDir::currentPath());
        QDir().mkpath(dir);
        ASSERT_TRUE(window->grab().toImage().save(QDir(dir).filePath(name.toLower() + "-accounts.png")));

        // One image of the whole viewport is taken, and each row is cut from it below.
        const QImage drawn = tree->viewport()->grab().toImage();
        for (const char* caption : {"Chart of Accounts", "1-1-1 - Cash in hand", "5 - Expenses"}) {
            const QRect row = tree->visualRect(Node(*tree, caption));
            // The row must lie wholly inside the viewport, and be at least as wide as its caption
            // in the tree's font, so that no caption is clipped.
            EXPECT_TRUE(tree->viewport()->rect().contains(row)) << caption;
            EXPECT_GE(row.width(), QFontMetrics(tree->font()).horizontalAdvance(caption)) << caption;
            // Text and folder leave more than one colour in the row.
            const QImage pixels = drawn.copy(row);
            // Every pixel is compared with the row's top-left pixel; the scan stops at the first
            // one that differs.
            bool varied = false;
            for (int y = 0; y < pixels.height() && !varied; ++y) {
                for (int x = 0; x < pixels.width() && !varied; ++x) varied = pixels.pixel(x, y) != pixels.pixel(0, 0);
            }
            EXPECT_TRUE(varied) << name.toStdString() << ": " << caption;
        }
    }
    // Building, showing and grabbing the windows must not raise any message.
    EXPECT_TRUE(dialogs_.shown.empty()) << dialogs_.Texts().join("|").toStdString();
}

class OpeningBalancesTest : public BooksTest {
protected:
    // Types into a cell's editor as a user would, then presses Enter.
    static QString TypeInto(QTableWidget& grid, int row, int column, const QString& keys) {
        grid.setCurrentCell(row, column);
        // editItem opens the cell's editor only if the cell can be edited; a fixed cell leaves no
        // index widget, and the helper then returns "(no editor)".
        grid.editItem(grid.item(row, column));
        auto* editor = qobject_cast<QLineEdit*>(grid.indexWidget(grid.model()->index(row, column)));
        if (!editor) return QStringLiteral("(no editor)");
        // Select-all followed by Backspace clears the text already there, such as "0.00", so the
        // keys replace it.
        editor->selectAll();
        QTest::keyClick(editor, Qt::Key_Backspace);
        QTest::keyClicks(editor, keys);
        // The text is read before Return, because Return commits the value and closes the editor;
        // it shows what the editor let through.
        const QString typed = editor->text();
        QTest::keyClick(editor, Qt::Key_Return);
        return typed;
    }
    // Returns -1 when no row holds that code.
    static int RowOf(const QTableWidget& grid, const QString& code) {
        for (int row = 0; row < grid.rowCount(); ++row) {
            if (grid.item(row, ui::TForm16::CodeColumn)->text() == code) return row;
        }
        return -1;
    }
};

TEST_F(OpeningBalancesTest, LoadsTheAccountsWithoutSubAccounts) {
    ui::TForm16 window(context_, nullptr);
    EXPECT_EQ(window.windowTitle(), "Opening Balances");
    const QTableWidget& grid = *window.Grid();
    // The first column has an empty title.
    const QStringList headers{"", "ACC. Code", "ACC. Name", "ACC. Type", "Opening Debit", "Opening Credit"};
    // The amount columns are wider where the font needs it to show twelve digits and two decimals.
    const int amountWidth = std::max(100, ui::AmountWidth(&grid));
    // The code column is 50 wide, or wider where the header's font needs it to show its title whole.
    const QHeaderView& titles = *grid.horizontalHeader();
    const int codeTitle = QFontMetrics(titles.font()).horizontalAdvance("ACC. Code") +
                          2 * titles.style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, &titles);
    // The code column must be at least 50 wide and wide enough for its title; its actual width is
    // then used in the table of widths below.
    EXPECT_GE(grid.columnWidth(ui::TForm16::CodeColumn), std::max(50, codeTitle));
    // Expected widths from left to right: the first column, the code, the name, the type, then the
    // two amount columns.
    const int widths[] = {64, grid.columnWidth(ui::TForm16::CodeColumn), 200, 100, amountWidth, amountWidth};
    for (int column = 0; column < grid.columnCount(); ++column) {
        EXPECT_EQ(grid.horizontalHeaderItem(column)->text(), headers[column]);
        EXPECT_EQ(grid.columnWidth(column), widths[column]);
    }
    QStringList codes;
    for (int row = 0; row < grid.rowCount(); ++row) codes << grid.item(row, ui::TForm16::CodeColumn)->text();
    // Only accounts without sub-accounts get a row: 1, 1-1 and 2 have children, so 7 of the 10
    // accounts are listed.
    EXPECT_EQ(codes, (QStringList{"1-1-1", "1-1-2", "1-2", "2-1", "3", "4", "5"}));
    EXPECT_EQ(grid.item(0, ui::TForm16::NameColumn)->text(), "Cash in hand");
    EXPECT_EQ(grid.item(0, ui::TForm16::TypeColumn)->text(), "Asset");
    // An amount with no balance shows as 0.00, with two decimals.
    EXPECT_EQ(grid.item(0, ui::TForm16::DebitColumn)->text(), "0.00");
    // Row 3 is 2-1; only its two amount cells can be edited, and every other cell has the fixed
    // background colour.
    for (int column = 0; column < grid.columnCount(); ++column) {
        const bool amount = column >= ui::TForm16::DebitColumn;
        EXPECT_EQ(bool(grid.item(3, column)->flags() & Qt::ItemIsEditable), amount) << column;
        EXPECT_EQ(grid.item(3, column)->background().color() == QColor(192, 220, 192), !amount) << column;
    }
}

TEST_F(OpeningBalancesTest, TypingTakesDigitsAndPointsInTheAmountColumnsOnly) {
    ui::TForm16 window(context_, nullptr);
    QTableWidget& grid = *window.Grid();
    // Letters, the minus sign and the comma are dropped while typing: "1a2-,.5x0" keeps 1, 2, the
    // point, 5 and 0, which gives "12.50".
    EXPECT_EQ(TypeInto(grid, 0, ui::TForm16::DebitColumn, "1a2-,.5x0"), "12.50");
    EXPECT_EQ(grid.item(0, ui::TForm16::DebitColumn)->text(), "12.50");
    EXPECT_EQ(TypeInto(grid, 0, ui::TForm16::CreditColumn, "1.2.3"), "1.2.3");  // points are not counted
    EXPECT_EQ(TypeInto(grid, 0, ui::TForm16::NameColumn, "x"), "(no editor)");
    EXPECT_EQ(grid.rowCount(), 7);  // Enter on the last cell adds no row
    // Row 6 is the last row, 5 Expenses.
    TypeInto(grid, 6, ui::TForm16::CreditColumn, "1");
    EXPECT_EQ(grid.rowCount(), 7);
}

TEST_F(OpeningBalancesTest, SavesEveryRowAndTheNextOpeningShowsIt) {
    {
        ui::TForm16 window(context_, nullptr);
        QTableWidget& grid = *window.Grid();
        TypeInto(grid, RowOf(grid, "1-1-1"), ui::TForm16::DebitColumn, "1500.5");
        TypeInto(grid, RowOf(grid, "3"), ui::TForm16::CreditColumn, "1500.50");
        // ToolButton1 saves every row; a save with no message closes the window as accepted.
        Trigger(window, "ToolButton1");
        EXPECT_TRUE(dialogs_.shown.empty()) << dialogs_.Texts().join("\n").toStdString();
        EXPECT_EQ(window.result(), QDialog::Accepted);
    }
    ui::TForm16 window(context_, nullptr);
    const QTableWidget& grid = *window.Grid();
    // "1500.5" was saved and comes back with two decimals.
    EXPECT_EQ(grid.item(RowOf(grid, "1-1-1"), ui::TForm16::DebitColumn)->text(), "1500.50");
    EXPECT_EQ(grid.item(RowOf(grid, "3"), ui::TForm16::CreditColumn)->text(), "1500.50");
    // A row that has only a credit still shows a zero debit.
    EXPECT_EQ(grid.item(RowOf(grid, "3"), ui::TForm16::DebitColumn)->text(), "0.00");
}

TEST_F(OpeningBalancesTest, RefusalKeepsTheWindowOpenWithTheTypedAmounts) {
    ui::TForm16 window(context_, nullptr);
    QTableWidget& grid = *window.Grid();
    // The editor accepts "1.2.3", so only the server can refuse it.
    TypeInto(grid, RowOf(grid, "1-1-2"), ui::TForm16::DebitColumn, "1.2.3");
    Trigger(window, "ToolButton1");
    ASSERT_EQ(dialogs_.shown.size(), 1u);
    // The refusal names the account code of the row it could not take, and the message is shown
    // without an icon.
    EXPECT_TRUE(dialogs_.shown[0].text.contains("1-1-2")) << dialogs_.shown[0].text.toStdString();
    EXPECT_EQ(dialogs_.shown[0].icon, ui::MessageIcon::None);
    EXPECT_NE(window.result(), QDialog::Accepted);
    // The window stays open and the typed text is kept, so the user can correct that one cell.
    EXPECT_EQ(grid.item(RowOf(grid, "1-1-2"), ui::TForm16::DebitColumn)->text(), "1.2.3");
}

// The options tests need only the login of BooksTest.
class OptionsTest : public BooksTest {};

TEST_F(OptionsTest, LoadsSavesAndPicksAccounts) {
    {
        ui::TForm4 window(context_, nullptr);
        EXPECT_EQ(window.windowTitle(), "Options");
        // A fresh set of books already names the four default accounts by their codes.
        EXPECT_EQ(Text(window, "acccashhand"), "1-1-1");
        EXPECT_EQ(Text(window, "acccashbank"), "1-1-2");
        EXPECT_EQ(Text(window, "accparties"), "1-2");
        EXPECT_EQ(Text(window, "accpayable"), "2-1");
        EXPECT_EQ(Text(window, "CompanyName_txt"), "");

        // The real picker: choose a leaf for the receivable code, then leave it without choosing.
        QString chosen = QStringLiteral("1-1-2 - Cash at bank");
        // onModal_ runs each modal dialog in place of the user: if a caption is set, it makes that
        // node current and double-clicks it, which accepts the dialog; if not, it returns the
        // dialog's result untouched, so the dialog is not accepted.
        onModal_ = [&](QDialog& dialog) {
            auto& picker = dynamic_cast<ui::TForm5&>(dialog);
            if (!chosen.isEmpty()) {
                picker.Tree()->setCurrentIndex(Node(*picker.Tree(), chosen));
                picker.TreeView1DblClick();
            }
            return picker.result();
        };
        // SpeedButton3 picks the account for accparties, and the chosen leaf's code replaces the
        // box's text.
        Click(window, "SpeedButton3");
        EXPECT_EQ(Text(window, "accparties"), "1-1-2");
        chosen.clear();
        // With no choice made, SpeedButton1's picker is left without accepting, so acccashhand
        // keeps its code.
        Click(window, "SpeedButton1");
        EXPECT_EQ(Text(window, "acccashhand"), "1-1-1");
        // Each pick opened the picker window once.
        EXPECT_EQ(modalWindows_, (QStringList{"TForm5", "TForm5"}));

        // The "&" and "=" in the name, the line break in the address and the e-mail made only of
        // spaces must all come back exactly as typed, as the reopened window checks below.
        Type(window, "CompanyName_txt", "Acme & Sons = Ltd");
        Find<QPlainTextEdit>(window, "Address_txt")->setPlainText("1 Main St\nLahore");
        Type(window, "Email_txt", "  ");
        // BitBtn2 saves; a save with no message accepts the dialog.
        Click(window, "BitBtn2");
        EXPECT_TRUE(dialogs_.shown.empty()) << dialogs_.Texts().join("\n").toStdString();
        EXPECT_EQ(window.result(), QDialog::Accepted);
    }
    // A second window loads the options from the server again, so what it shows is what was
    // stored.
    ui::TForm4 window(context_, nullptr);
    EXPECT_EQ(Text(window, "CompanyName_txt"), "Acme & Sons = Ltd");
    EXPECT_EQ(Find<QPlainTextEdit>(window, "Address_txt")->toPlainText(), "1 Main St\nLahore");
    EXPECT_EQ(Text(window, "Email_txt"), "  ");
    EXPECT_EQ(Text(window, "accparties"), "1-1-2");
}

TEST_F(OptionsTest, RefusedSaveKeepsTheWindowOpen) {
    ui::TForm4 window(context_, nullptr);
    // 9-9 is not a code in the chart.
    Type(window, "accpayable", "9-9");
    Click(window, "BitBtn2");
    ASSERT_EQ(dialogs_.shown.size(), 1u);
    // The service refuses the save, and its message quotes the unknown code; the window stays open
    // with the typed code kept.
    EXPECT_TRUE(dialogs_.shown[0].text.contains("\"9-9\"")) << dialogs_.shown[0].text.toStdString();
    EXPECT_NE(window.result(), QDialog::Accepted);
    EXPECT_EQ(Text(window, "accpayable"), "9-9");
}

TEST_F(OptionsTest, MainWindowRefreshesTheCompanyHeaderAfterTheWindowCloses) {
    // Options1 needs MANAGE_OPTIONS.
    data_.AddRole("MANAGE_OPTIONS");
    ui::TForm2 main(context_);
    // The options window is driven by hand here: it fills the name and the address, saves with
    // BitBtn2, and returns the result that the save set.
    onModal_ = [](QDialog& dialog) {
        dialog.findChild<QLineEdit*>("CompanyName_txt")->setText("Harbour Lane");
        dialog.findChild<QPlainTextEdit*>("Address_txt")->setPlainText("14 Harbour Lane\nPort Elliot");
        dialog.findChild<QPushButton*>("BitBtn2")->click();
        return dialog.result();
    };
    Trigger(main, "Options1");
    EXPECT_EQ(modalWindows_, QStringList{"TForm4"});
    // Once the options window closes, the main window reloads the company details into data_.
    EXPECT_EQ(data_.CompanyName(), "Harbour Lane");
    EXPECT_EQ(data_.CompanyAddress(), "14 Harbour Lane\nPort Elliot");
}

}  // namespace
