// What the chart of accounts, opening balances and company options windows send, and how they
// take the answers, over crafted replies.
#include <QAction>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

#include "tests/ui/account_test_support.hpp"
#include "tests/ui/client_fixture.hpp"
#include "ui/accounts/AccountTree.hpp"
#include "ui/accounts/Accchartformf.hpp"
#include "ui/accounts/Openingbalancesformf.hpp"
#include "ui/main/Optionsformf.hpp"

namespace {

using test_support::ChartAccount;
using test_support::ClientFixture;
using test_support::Node;
using test_support::ScriptedReply;

// The reply shape the forms read, e.g. Answer("0", "No") gives
// "<R><isSuccess>0</isSuccess><error>No</error></R>"; without `error` there is no error element.
ScriptedReply Answer(const char* isSuccess, const char* error = nullptr) {
    std::string body = std::string("<R><isSuccess>") + isSuccess + "</isSuccess>";
    if (error) body += std::string("<error>") + error + "</error>";
    return ScriptedReply::Xml(body + "</R>");
}

// Looks a child up by object name; a missing one fails the test with its name, and the null
// pointer is returned as it is.
template <class Widget = QLineEdit>
Widget* Find(const QWidget& window, const char* name) {
    auto* found = window.findChild<Widget*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

class FormsTest : public ClientFixture {
protected:
    // Every request body carries this session id, which is why the expected bodies hold
    // <sessionid>s</sessionid>.
    FormsTest() { data_.SetSessionId("s"); }
    // Requests() returns the recorded list by value; back() is the newest request.
    std::string LastBody() const { return server_.Requests().back().body; }
    std::size_t Sent() const { return server_.Requests().size(); }
};

class ChartRequestsTest : public FormsTest {
protected:
    // The window loads the chart in its constructor, so the reply is queued first, and that load
    // is request 0 in each test that opens the window.
    void Open() {
        server_.Enqueue(ScriptedReply::Xml(kChart));
        window_ = std::make_unique<ui::TForm12>(context_, nullptr);
    }
    // Node finds the tree item by its caption as shown, e.g. "1-1 - Cash".
    void Select(const char* caption) { window_->Tree()->setCurrentIndex(Node(*window_->Tree(), caption)); }
    void Run(const char* command) { Find<QAction>(*window_, command)->trigger(); }
    void Type(const char* box, const QString& text) { Find(*window_, box)->setText(text); }
    void Press(const char* button) { Find<QPushButton>(*window_, button)->click(); }

    // Two accounts, which the tree shows as "1 - Assets" with "1-1 - Cash" beneath it, under the
    // "Chart of Accounts" root: three nodes in all.
    static inline const std::string kChart =
        "<R><isSuccess>1</isSuccess><Accounts>" + ChartAccount(1, 0, "1", "Assets") +
        ChartAccount(2, 1, "1-1", "Cash", "Asset", "Till money") + "</Accounts></R>";
    std::unique_ptr<ui::TForm12> window_;
};

// Creating under a selected account sends that account's id (2) as pcode, keeps leading and
// trailing blanks as typed, and reloads the chart after success.
TEST_F(ChartRequestsTest, CreateSendsTheTargetAndTheTextsAsTyped) {
    data_.AddRole("CREATE_ACCOUNTS");
    Open();
    Select("1-1 - Cash");
    Run("ToolButton1");
    Type("accname", " Petty");
    Type("description", "Box ");
    server_.Enqueue(Answer("1"));
    server_.Enqueue(ScriptedReply::Xml(kChart));
    Press("BitBtn1");
    // Request 0 is the first load, 1 the create, 2 the reload.
    ASSERT_EQ(Sent(), 3u);
    EXPECT_EQ(server_.Requests()[1].requestLine, "POST /CreateAccount HTTP/1.0");
    EXPECT_EQ(server_.Requests()[1].body, "<CreateAccount><sessionid>s</sessionid><pcode>2</pcode><name> Petty</name>"
                                          "<description>Box </description></CreateAccount>");
    EXPECT_EQ(server_.Requests()[2].requestLine, "POST /GetChartOfAccounts HTTP/1.0");

    // At the root the parent id sent is 0, and only here is the typed account type sent as
    // acctype.
    Select("Chart of Accounts");
    Run("ToolButton1");
    Type("acctype", "Expense");
    Type("accname", "Travel");
    Type("description", "Trips");
    server_.Enqueue(Answer("1"));
    server_.Enqueue(ScriptedReply::Xml(kChart));
    Press("BitBtn1");
    EXPECT_EQ(server_.Requests().at(3).body, "<CreateAccount><sessionid>s</sessionid><pcode>0</pcode><name>Travel</name>"
                                             "<description>Trips</description><acctype>Expense</acctype></CreateAccount>");
}

// Change sends the id (2) as acccode and the name box's text unedited, leading blank included;
// after success the window returns to its display page.
TEST_F(ChartRequestsTest, ChangeSendsTheIdAndTheUntouchedNameWithItsBlank) {
    data_.AddRole("MODIFY_ACCOUNTS");
    Open();
    Select("1-1 - Cash");
    Run("ToolButton3");
    server_.Enqueue(Answer("1"));
    server_.Enqueue(ScriptedReply::Xml(kChart));
    Press("BitBtn4");
    EXPECT_EQ(server_.Requests().at(1).body, "<ModifyAccount><sessionid>s</sessionid><acccode>2</acccode>"
                                             "<name> Cash</name><description>Till money</description></ModifyAccount>");
    EXPECT_EQ(window_->CurrentPage(), ui::TForm12::DisplayPage);
}

// Each case opens a create or change page, types a blank or whitespace-only value and saves; one
// information message must appear, the page and text must stay, and nothing is sent.
TEST_F(ChartRequestsTest, BlankNameOrDescriptionIsRefusedBeforeSending) {
    data_.AddRole("CREATE_ACCOUNTS");
    data_.AddRole("MODIFY_ACCOUNTS");
    Open();
    Select("1 - Assets");
    struct Case {
        const char* open;
        const char* name;
        const char* nameBox;
        const char* text;
        const char* textBox;
        const char* save;
        const char* message;
    } cases[] = {
        {"ToolButton1", "   ", "accname", "d", "description", "BitBtn1", "Invalid account name."},
        {"ToolButton1", "", "accname", "", "description", "BitBtn1", "Invalid account name."},
        {"ToolButton1", " n", "accname", "\t ", "description", "BitBtn1", "Invalid account description."},
        {"ToolButton3", "  ", "accnameedit", "x", "accdiscedit", "BitBtn4", "Invalid account name."},
        {"ToolButton3", "x", "accnameedit", "", "accdiscedit", "BitBtn4", "Invalid account description."},
    };
    for (const auto& c : cases) {
        // Cleared so that each case counts only its own message.
        dialogs_.Clear();
        Run(c.open);
        const int page = window_->CurrentPage();
        Type(c.nameBox, c.name);
        Type(c.textBox, c.text);
        Press(c.save);
        ASSERT_EQ(dialogs_.shown.size(), 1u) << c.message;
        EXPECT_EQ(dialogs_.shown[0].text, c.message);
        EXPECT_EQ(dialogs_.shown[0].caption, "Confirmation");
        EXPECT_EQ(dialogs_.shown[0].icon, ui::MessageIcon::Information);
        EXPECT_EQ(window_->CurrentPage(), page);
        EXPECT_EQ(Find(*window_, c.nameBox)->text(), c.name);
    }
    EXPECT_EQ(Sent(), 1u);  // the chart load only
}

// Return in a line edit must not act as a default button: the page, the text and the open window
// all stay, and nothing is sent.
TEST_F(ChartRequestsTest, EnterInABoxNeitherSavesNorCancels) {
    data_.AddRole("CREATE_ACCOUNTS");
    Open();
    window_->show();
    Select("1 - Assets");
    Run("ToolButton1");
    Type("accname", "Cash box");
    QTest::keyClick(Find(*window_, "accname"), Qt::Key_Return);
    EXPECT_EQ(window_->CurrentPage(), ui::TForm12::CreatePage);
    EXPECT_EQ(Find(*window_, "accname")->text(), "Cash box");
    EXPECT_TRUE(window_->isVisible());
    EXPECT_EQ(Sent(), 1u);
}

// Any answer other than isSuccess 1 keeps the create page and the typed name and does not reload
// the chart. A refusal shows its error, an answer of 2 shows nothing, and a failed HTTP call shows
// one message whose text is not checked.
TEST_F(ChartRequestsTest, AnswersOtherThanOneKeepThePageAndTheTree) {
    data_.AddRole("CREATE_ACCOUNTS");
    Open();
    Select("1 - Assets");
    Run("ToolButton1");
    Type("accname", "Cash box");
    Type("description", "Small");
    struct Case {
        const char* name;
        ScriptedReply reply;
        // nullopt means no dialog is expected; an empty QString means one dialog with any text.
        std::optional<QString> message;
    } cases[] = {
        {"refused", Answer("0", "Account 1 carries an opening balance."), "Account 1 carries an opening balance."},
        {"neither", Answer("2"), std::nullopt},
        {"no answer", ScriptedReply::Http(503, "Service Unavailable", "busy"), QString()},
    };
    for (auto& c : cases) {
        dialogs_.Clear();
        const std::size_t before = Sent();
        // Only the save's reply is queued, because no reload should follow.
        server_.Enqueue(c.reply);
        Press("BitBtn1");
        EXPECT_EQ(Sent(), before + 1) << c.name;  // no reload
        EXPECT_EQ(window_->CurrentPage(), ui::TForm12::CreatePage) << c.name;
        EXPECT_EQ(Find(*window_, "accname")->text(), "Cash box") << c.name;
        EXPECT_EQ(dialogs_.shown.size(), c.message ? 1u : 0u) << c.name;
        if (c.message && !c.message->isEmpty() && !dialogs_.shown.empty()) {
            EXPECT_EQ(dialogs_.shown[0].text, *c.message);
        }
    }
    // Still the root and the two accounts.
    EXPECT_EQ(test_support::Shape(*window_->Tree()).size(), 3);
}

class OpeningBalancesRequestsTest : public FormsTest {
protected:
    // One account as the load sends it, e.g. Row("2", "0.00", "7.5") gives name "Name 2", type
    // Asset, debit 0.00 and credit 7.5.
    static std::string Row(const char* code, const char* debit, const char* credit) {
        return std::string("<Account><acccode>") + code + "</acccode><accname>Name " + code +
               "</accname><acctype>Asset</acctype><opendb>" + debit + "</opendb><opencr>" + credit + "</opencr></Account>";
    }
    static QStringList Codes(const QTableWidget& grid) {
        QStringList codes;
        for (int row = 0; row < grid.rowCount(); ++row) codes << grid.item(row, ui::TForm16::CodeColumn)->text();
        return codes;
    }
};

// The save sends every grid row's code, debit and credit as text, exactly as the cells hold it,
// and a successful save accepts the dialog.
TEST_F(OpeningBalancesRequestsTest, SendsEveryRowAsItStands) {
    server_.Enqueue(ScriptedReply::Xml("<R><isSuccess>1</isSuccess><Accounts>" + Row("1-1", "1500.00", "0") +
                                       Row("2", "0.00", "7.5") + "</Accounts></R>"));
    ui::TForm16 window(context_, nullptr);
    EXPECT_EQ(server_.Requests().at(0).requestLine, "POST /GetOpeningBalances HTTP/1.0");
    EXPECT_EQ(server_.Requests().at(0).body, "<GetOptions><sessionid>s</sessionid></GetOptions>");
    // Row 1 is account 2: its debit is emptied and its credit changed, so the save should show an
    // empty opendb element.
    window.Grid()->item(1, ui::TForm16::DebitColumn)->setText("");
    window.Grid()->item(1, ui::TForm16::CreditColumn)->setText("12.50");
    server_.Enqueue(Answer("1"));
    Find<QAction>(window, "ToolButton1")->trigger();
    EXPECT_EQ(window.result(), QDialog::Accepted);
    EXPECT_EQ(server_.Requests().at(1).requestLine, "POST /UpdateOpeningBalances HTTP/1.0");
    EXPECT_EQ(LastBody(), "<UpdateOpeningBalances><sessionid>s</sessionid><Accounts>"
                          "<Account><acccode>1-1</acccode><opendb>1500.00</opendb><opencr>0</opencr></Account>"
                          "<Account><acccode>2</acccode><opendb></opendb><opencr>12.50</opencr></Account>"
                          "</Accounts></UpdateOpeningBalances>");
}

// Account 3 lacks opencr, so the load stops there with an error: rows 1 and 2 stay, account 4 is
// never read, and a third row is left with empty cells.
TEST_F(OpeningBalancesRequestsTest, BrokenAccountStopsTheLoadKeepingEarlierRows) {
    server_.Enqueue(ScriptedReply::Xml(
        "<R><isSuccess>1</isSuccess><Accounts>" + Row("1", "1.00", "0.00") + Row("2", "2.00", "0.00") +
        "<Account><acccode>3</acccode><accname>N</accname><acctype>T</acctype><opendb>3.00</opendb></Account>" +
        Row("4", "4.00", "0.00") + "</Accounts></R>"));
    ui::TForm16 window(context_, nullptr);
    EXPECT_EQ(Codes(*window.Grid()), (QStringList{"1", "2", ""}));  // the empty row the stopped step left
    EXPECT_EQ(window.Grid()->item(2, ui::TForm16::DebitColumn)->text(), "");
    EXPECT_EQ(dialogs_.Texts(), QStringList{"Element \"opencr\" is missing."});
}

// A refused load shows the error and leaves one empty row, and saving then sends that row with an
// empty code and empty amounts.
TEST_F(OpeningBalancesRequestsTest, RefusedLoadLeavesOneEmptyRowThatSaveSends) {
    server_.Enqueue(Answer("0", "You may not see the balances."));
    ui::TForm16 window(context_, nullptr);
    EXPECT_EQ(dialogs_.Texts(), QStringList{"You may not see the balances."});
    EXPECT_EQ(Codes(*window.Grid()), QStringList{""});
    server_.Enqueue(Answer("1"));
    Find<QAction>(window, "ToolButton1")->trigger();
    EXPECT_EQ(LastBody(), "<UpdateOpeningBalances><sessionid>s</sessionid><Accounts><Account><acccode></acccode>"
                          "<opendb></opendb><opencr></opencr></Account></Accounts></UpdateOpeningBalances>");
}

TEST_F(OpeningBalancesRequestsTest, SaveOutcomes) {
    // A message of "*" means any text is accepted; an empty message means no dialog may appear.
    struct Case {
        const char* name;
        ScriptedReply reply;
        bool closes;
        QString message;
        ui::MessageIcon icon;
    } cases[] = {
        {"refused", Answer("0", "Account 2 has sub-accounts"), false, "Account 2 has sub-accounts",
         ui::MessageIcon::None},
        {"any other answer", Answer("yes"), true, {}, ui::MessageIcon::None},
        {"failed call", ScriptedReply::Http(500, "Internal Server Error", "oops"), false, "*", ui::MessageIcon::Error},
        {"no isSuccess", ScriptedReply::Xml("<R/>"), false, "Element \"isSuccess\" is missing.", ui::MessageIcon::Error},
    };
    for (auto& c : cases) {
        dialogs_.Clear();
        // Each case makes a fresh window, so its load reply is queued before it.
        server_.Enqueue(ScriptedReply::Xml("<R><isSuccess>1</isSuccess><Accounts>" + Row("1", "1.00", "0.00") +
                                           "</Accounts></R>"));
        ui::TForm16 window(context_, nullptr);
        server_.Enqueue(c.reply);
        Find<QAction>(window, "ToolButton1")->trigger();
        EXPECT_EQ(window.result() == QDialog::Accepted, c.closes) << c.name;
        EXPECT_EQ(dialogs_.shown.size(), c.message.isEmpty() ? 0u : 1u) << c.name;
        if (dialogs_.shown.empty()) continue;
        // A failed save reaches the top-level error display: error icon, a period at the end.
        EXPECT_EQ(dialogs_.shown[0].icon, c.icon) << c.name;
        EXPECT_EQ(dialogs_.shown[0].caption, "Quillmark");
        if (c.message != "*") {
            EXPECT_EQ(dialogs_.shown[0].text, c.message) << c.name;
        }
        if (c.icon == ui::MessageIcon::Error) {
            EXPECT_TRUE(dialogs_.shown[0].text.endsWith('.')) << c.name;
        }
    }
}

class OptionsRequestsTest : public FormsTest {};

// The save leaves out profile elements whose boxes are empty (phone2 once cleared, fax, web). It
// always sends the four account codes, accpayable as an empty element, and it places sessionid
// after Options.
TEST_F(OptionsRequestsTest, EmptyProfileBoxesAreLeftOutAndAccountCodesAlwaysSent) {
    server_.Enqueue(ScriptedReply::Xml(
        "<GetOptions><isSuccess>1</isSuccess><companyname>Acme</companyname><address>1 Main St\nLahore</address>"
        "<phone1>111</phone1><phone2>222</phone2><phone3>333</phone3><email>a@b</email><fax></fax>"
        "<acccash>1-1-1</acccash><acccashbank>1-1-2</acccashbank><accreceiveable>1-2</accreceiveable>"
        "</GetOptions>"));
    ui::TForm4 window(context_, nullptr);
    EXPECT_EQ(server_.Requests().at(0).body, "<GetOptions><sessionid>s</sessionid></GetOptions>");
    EXPECT_EQ(Find(window, "Phone3_txt")->text(), "333");
    EXPECT_EQ(Find<QPlainTextEdit>(window, "Address_txt")->toPlainText(), "1 Main St\nLahore");
    EXPECT_EQ(Find(window, "Fax_txt")->text(), "");
    EXPECT_EQ(Find(window, "Web_txt")->text(), "");
    EXPECT_EQ(Find(window, "accparties")->text(), "1-2");
    EXPECT_EQ(Find(window, "accpayable")->text(), "");

    Find(window, "Phone2_txt")->clear();
    server_.Enqueue(Answer("1"));
    Find<QPushButton>(window, "BitBtn2")->click();
    EXPECT_EQ(window.result(), QDialog::Accepted);
    EXPECT_EQ(server_.Requests().at(1).requestLine, "POST /ModifyOptions HTTP/1.0");
    EXPECT_EQ(LastBody(), "<ModifyOptions><Options><companyname>Acme</companyname><address>1 Main St\nLahore</address>"
                          "<phone1>111</phone1><phone3>333</phone3><email>a@b</email><acccash>1-1-1</acccash>"
                          "<acccashbank>1-1-2</acccashbank><accreceiveable>1-2</accreceiveable>"
                          "<accpayable></accpayable></Options><sessionid>s</sessionid></ModifyOptions>");
}

// A refused load shows its error and leaves the account boxes empty; a refused save shows its
// error; an answer of 2 keeps the dialog with no message; Cancel rejects without sending.
TEST_F(OptionsRequestsTest, RefusalsAndOtherAnswers) {
    server_.Enqueue(Answer("0", "Not for you."));
    ui::TForm4 window(context_, nullptr);
    EXPECT_EQ(dialogs_.Texts(), QStringList{"Not for you."});
    EXPECT_EQ(Find(window, "acccashhand")->text(), "");
    server_.Enqueue(Answer("0", "Still not."));
    server_.Enqueue(Answer("2"));
    Find<QPushButton>(window, "BitBtn2")->click();
    Find<QPushButton>(window, "BitBtn2")->click();
    EXPECT_EQ(dialogs_.Texts(), (QStringList{"Not for you.", "Still not."}));
    EXPECT_NE(window.result(), QDialog::Accepted);
    Find<QPushButton>(window, "BitBtn1")->click();
    EXPECT_EQ(window.result(), QDialog::Rejected);
    EXPECT_EQ(Sent(), 3u);  // Cancel sends nothing
}

// Each account button calls context_.pickAccount with the window as owner and writes the picked
// code into its box. No pick (nullopt) leaves the box as it was, while an empty pick clears it.
TEST_F(OptionsRequestsTest, AccountButtonsTakeThePickedCode) {
    server_.Enqueue(ScriptedReply::Xml("<GetOptions><isSuccess>1</isSuccess><acccash>1</acccash><acccashbank>2"
                                       "</acccashbank><accreceiveable>3</accreceiveable><accpayable>4</accpayable>"
                                       "</GetOptions>"));
    ui::TForm4 window(context_, nullptr);
    std::optional<ui::AccountChoice> answer;
    QList<QWidget*> owners;
    // Records each owner and returns whatever `answer` holds at the time of the click.
    context_.pickAccount = [&](ui::AppContext&, QWidget* owner) {
        owners << owner;
        return answer;
    };
    const std::pair<const char*, const char*> buttons[] = {
        {"SpeedButton1", "acccashhand"}, {"SpeedButton2", "acccashbank"}, {"SpeedButton3", "accparties"},
        {"SpeedButton4", "accpayable"}};
    for (const auto& [button, box] : buttons) {
        // The code is the button's last digit plus "-9", e.g. SpeedButton3 gives "3-9", so every
        // box gets a different value.
        answer = ui::AccountChoice{QString::fromLatin1(button).right(1) + "-9", "Name"};
        Find<QToolButton>(window, button)->click();
        EXPECT_EQ(Find(window, box)->text(), answer->code) << button;
    }
    answer.reset();
    Find<QToolButton>(window, "SpeedButton3")->click();
    EXPECT_EQ(Find(window, "accparties")->text(), "3-9");
    answer = ui::AccountChoice{};
    Find<QToolButton>(window, "SpeedButton3")->click();
    EXPECT_EQ(Find(window, "accparties")->text(), "");
    // Four buttons plus two more clicks make six calls.
    EXPECT_EQ(owners.size(), 6);
    EXPECT_EQ(owners.front(), &window);
}

}  // namespace
