// The voucher windows and the voucher search over crafted replies: the exact requests of each
// kind, fetch and search failures, the search hand-over, the grid's keyboard rules, and what is
// never sent.
#include <QAction>
#include <QComboBox>
#include "ui/vouchers/DatePicker.hpp"
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTreeWidget>

#include "tests/ui/account_test_support.hpp"
#include "tests/ui/client_fixture.hpp"
#include "tests/ui/voucher_test_support.hpp"
#include "ui/main/Mainformf.hpp"
#include "ui/vouchers/Cvformf.hpp"
#include "ui/vouchers/Dvformf.hpp"
#include "ui/vouchers/Jvformf.hpp"
#include "ui/vouchers/Vouchersearchformf.hpp"

namespace {

using test_support::ChartAccount;
using test_support::GridLines;
using test_support::Keys;
using test_support::Press;
using test_support::ScriptedReply;

// Codes 1, 1-1, 5, 4 and 2-1 give the windows names to show in the name column, e.g. 2-1 shows
// "Payable".
const std::string kChart =
    "<GetChartOfAccounts><isSuccess>1</isSuccess><Accounts>" + ChartAccount(1, 0, "1", "Assets") +
    ChartAccount(2, 1, "1-1", "Cash") + ChartAccount(3, 0, "5", "Expenses", "Expense") +
    ChartAccount(4, 0, "4", "Income", "Income") + ChartAccount(5, 0, "2-1", "Payable", "Liability") +
    "</Accounts></GetChartOfAccounts>";
// This is a success reply for any save. Tests queue one before each save they expect to go
// through.
const char* const kSaved = "<r><isSuccess>1</isSuccess><voucherno>X-1</voucherno></r>";

// The server answers queued replies in order. Building a voucher window fetches the chart, so
// every open needs kChart queued first, and Sent() counts those fetches too.
class VoucherRepliesTest : public test_support::ClientFixture {
protected:
    VoucherRepliesTest() {
        data_.SetSessionId("s1");
        picker_.Install(context_);
    }

    template <class Window>
    std::unique_ptr<Window> Open() {
        server_.Enqueue(ScriptedReply::Xml(kChart));
        return std::make_unique<Window>(context_, nullptr);
    }
    // Kinds are told apart by address, so only the app's own constants select the credit or
    // journal window. Any other kind opens the debit window.
    std::unique_ptr<ui::VoucherEditor> Open(const app::VoucherKind& kind) {
        if (&kind == &app::kCreditVoucher) return Open<ui::TForm14>();
        if (&kind == &app::kJournalVoucher) return Open<ui::TForm15>();
        return Open<ui::TForm13>();
    }
    std::size_t Sent() const { return server_.Requests().size(); }
    std::string LastBody() const { return server_.Requests().back().body; }

    template <class Widget>
    static Widget* Find(const QWidget& window, const char* name) {
        auto* found = window.findChild<Widget*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    static QString Text(const QWidget& window, const char* box) { return Find<QLineEdit>(window, box)->text(); }

    test_support::ScriptedPicker picker_;
};


const std::string kDetailsOfCash =
    "<details><detail><acccode>5</acccode><description>  </description><amount> 12.5 </amount></detail>"
    "<detail><acccode>2-1</acccode><description>x</description><amount>0</amount></detail></details>";
// The picker's 2026-03-05 goes out as 3/5/2026, and the description's & and < > go out escaped.
const std::string kHead = "<sessionid>s1</sessionid><date>3/5/2026</date><description>Rent &amp; &lt;rates&gt;</description>";

TEST_F(VoucherRepliesTest, EachKindSendsItsOwnDocumentsToItsOperations) {
    const std::string journalDetails =
        "<details><detail><acccode>5</acccode><description>%s</description><amountdb> 12.5 </amountdb>"
        "<amountcr>0</amountcr></detail><detail><acccode>2-1</acccode><description>x</description>"
        "<amountdb>0</amountdb><amountcr>12.50</amountcr></detail></details>";
    const auto journal = [&](const char* blank) {
        std::string details = journalDetails;
        return details.replace(details.find("%s"), 2, blank);
    };
    struct Case {
        const app::VoucherKind* kind;
        std::string create, modify, fetch;
    };
    const Case cases[] = {
        {&app::kDebitVoucher, "<CreateDebitVoucher>" + kHead + kDetailsOfCash + "</CreateDebitVoucher>",
         "<ModifyDebitVoucher>" + kHead + "<voucherno>N-9</voucherno>" + kDetailsOfCash + "</ModifyDebitVoucher>",
         "<FetchVoucher><sessionid>s1</sessionid><voucherno>N-9</voucherno><vtype>dv</vtype></FetchVoucher>"},
        {&app::kCreditVoucher, "<CreateCreditVoucher>" + kHead + kDetailsOfCash + "</CreateCreditVoucher>",
         "<ModifyCreditVoucher>" + kHead + "<voucherno>N-9</voucherno>" + kDetailsOfCash + "</ModifyCreditVoucher>",
         "<FetchVoucher><sessionid>s1</sessionid><voucherno>N-9</voucherno><vtype>cv</vtype></FetchVoucher>"},
        {&app::kJournalVoucher, "<CreateJournalVoucher>" + kHead + journal("") + "</CreateJournalVoucher>",
         "<ModifyJournalVoucher>" + kHead + "<voucherno>N-9</voucherno>" + journal("  ") + "</ModifyJournalVoucher>",
         "<FetchVoucher><sessionid>s1</sessionid><voucherno>N-9</voucherno><vtype>jv</vtype></FetchVoucher>"},
    };
    const std::vector<app::VoucherLine> lines{{"5", "Expenses", "  ", " 12.5 ", ""}, {"2-1", "Payable", "x", "  ", "12.50"}};
    const auto fill = [&](ui::VoucherEditor& window) {
        window.findChild<ui::DatePicker*>("DateTimePicker1")->setDate(QDate(2026, 3, 5));
        window.findChild<QLineEdit*>("description_txt")->setText("Rent & <rates>");
        window.Grid()->WriteLine(1, lines[0]);
        window.Grid()->AppendLine();
        window.Grid()->WriteLine(2, lines[1]);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.kind->window));
        auto created = Open(*c.kind);
        fill(*created);
        server_.Enqueue(ScriptedReply::Xml(kSaved));
        Find<QPushButton>(*created, "savebtn")->click();
        EXPECT_EQ(created->result(), QDialog::Accepted);
        EXPECT_EQ(server_.Requests().back().requestLine, "POST /" + std::string(c.kind->createOperation) + " HTTP/1.0");
        EXPECT_EQ(LastBody(), c.create);

        // The load reply has success and no lines. The window then sends FetchVoucher with the
        // lower-case vtype. fill overwrites the header and lines, and the save becomes the modify
        // operation with <voucherno>N-9</voucherno> after the description.
        auto loaded = Open(*c.kind);
        server_.Enqueue(ScriptedReply::Xml("<r><isSuccess>1</isSuccess></r>"));
        loaded->LoadVoucher("N-9", "1/2/2026", "old");
        EXPECT_EQ(LastBody(), c.fetch);
        fill(*loaded);
        server_.Enqueue(ScriptedReply::Xml(kSaved));
        Find<QPushButton>(*loaded, "savebtn")->click();
        EXPECT_EQ(loaded->result(), QDialog::Accepted);
        EXPECT_EQ(server_.Requests().back().requestLine, "POST /" + std::string(c.kind->modifyOperation) + " HTTP/1.0");
        EXPECT_EQ(LastBody(), c.modify);
        EXPECT_TRUE(dialogs_.shown.empty()) << dialogs_.Texts().join("|").toStdString();
    }
}

// The save fails with isSuccess "0", with "2" and with an HTTP 500. Three failed saves yield two
// dialogs; the first is the service's error text, captioned Quillmark with no icon. The window
// stays new with its line kept for another try.
TEST_F(VoucherRepliesTest, ASaveTheServiceRefusesOrAnswersOddlyKeepsTheWindow) {
    auto window = Open<ui::TForm13>();
    window->Grid()->WriteLine(1, {"5", "Expenses", "", "10", ""});
    for (const char* isSuccess : {"0", "2"}) {
        server_.Enqueue(ScriptedReply::Xml(std::string("<r><isSuccess>") + isSuccess +
                                           "</isSuccess><error>Line 1: no such account.</error></r>"));
        Find<QPushButton>(*window, "savebtn")->click();
        EXPECT_NE(window->result(), QDialog::Accepted) << isSuccess;
    }
    server_.Enqueue(ScriptedReply::Http(500, "Internal Server Error", "oops"));
    Find<QPushButton>(*window, "savebtn")->click();
    ASSERT_EQ(dialogs_.shown.size(), 2u);
    EXPECT_EQ(dialogs_.shown[0].text, "Line 1: no such account.");
    EXPECT_EQ(dialogs_.shown[0].caption, "Quillmark");
    EXPECT_EQ(dialogs_.shown[0].icon, ui::MessageIcon::None);
    EXPECT_FALSE(dialogs_.shown[1].text.isEmpty());
    EXPECT_EQ(GridLines(*window), QStringList{"5|Expenses||10"});
    EXPECT_EQ(window->Mode(), "new");
}

// message: the exact text of the failure display; "*" for any text; "" for no dialog at all.
struct FetchCase {
    const char* name;
    ScriptedReply reply;
    QStringList lines;
    const char* total;
    const char* message;  // shown with the failure display; "*": any text; "": nothing shown
};

TEST_F(VoucherRepliesTest, FetchFailuresKeepTheLinesFilledBeforeThem) {
    const std::string line = "<Voucher><acccode>5</acccode><accname>Expenses</accname><description>a</description>"
                             "<debit>12.50</debit><credit>0.00</credit></Voucher>";
    const FetchCase cases[] = {
        {"refused", ScriptedReply::Xml("<r><isSuccess>0</isSuccess><error>There is no debit voucher DV-4.</error></r>"),
         {"|||"}, "0", "There is no debit voucher DV-4."},
        {"second line without a name",
         ScriptedReply::Xml("<r><isSuccess>1</isSuccess><Vouchers>" + line +
                            "<Voucher><acccode>4</acccode><debit>1</debit><credit>0</credit></Voucher>" + line +
                            "</Vouchers></r>"),
         {"5|Expenses|a|12.50", "|||"}, "12.5", "*"},
        {"server error", ScriptedReply::Http(500, "Internal Server Error", "<html/>"), {"|||"}, "0", "*"},
        {"no lines", ScriptedReply::Xml("<r><isSuccess>1</isSuccess><Vouchers/></r>"), {"|||"}, "0", ""},
        {"any text but 0 loads, empty descriptions too",
         ScriptedReply::Xml("<r><isSuccess>yes</isSuccess><Vouchers><Voucher><acccode>4</acccode><accname>Income"
                            "</accname><description/><debit>3</debit><credit>9</credit></Voucher>" + line +
                            "</Vouchers></r>"),
         {"4|Income||3", "5|Expenses|a|12.50"}, "15.5", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs_.Clear();
        auto window = Open<ui::TForm13>();
        window->Grid()->WriteLine(1, {"2-1", "Payable", "before", "1", ""});
        window->Grid()->AppendLine();
        server_.Enqueue(c.reply);
        window->LoadVoucher("DV-4", "12/31/2025", "Loaded");
        EXPECT_EQ(GridLines(*window), c.lines);
        EXPECT_EQ(Text(*window, "total"), c.total);
        EXPECT_EQ(window->Mode(), "edit");
        EXPECT_EQ(window->VoucherNo(), "DV-4");
        EXPECT_EQ(Text(*window, "description_txt"), "Loaded");
        EXPECT_EQ(window->findChild<ui::DatePicker*>("DateTimePicker1")->date(), QDate(2025, 12, 31));
        if (std::string(c.message).empty()) {
            EXPECT_TRUE(dialogs_.shown.empty()) << dialogs_.Texts().join("|").toStdString();
        } else {
            ASSERT_EQ(dialogs_.shown.size(), 1u);
            EXPECT_EQ(dialogs_.shown[0].icon, ui::MessageIcon::None);
            if (std::string(c.message) != "*") {
                EXPECT_EQ(dialogs_.shown[0].text.toStdString(), c.message);
            }
        }
    }
}

// Saving after a load that did not read every line would replace the stored voucher with only
// the lines shown; it is refused until the voucher loads completely.
TEST_F(VoucherRepliesTest, AVoucherNotLoadedCompletelyIsNotSavedOver) {
    // Three incomplete loads are tried: a nameless second line, a refusal and an HTTP 500. After
    // each, the save sends nothing and shows one dialog naming DV-4. A complete reload of the same
    // number then clears the block and saves through ModifyDebitVoucher.
    const std::string line = "<Voucher><acccode>5</acccode><accname>Expenses</accname><description>a</description>"
                             "<debit>12.50</debit><credit>0.00</credit></Voucher>";
    const ScriptedReply incomplete[] = {
        ScriptedReply::Xml("<r><isSuccess>1</isSuccess><Vouchers>" + line +
                           "<Voucher><acccode>4</acccode><debit>1</debit></Voucher></Vouchers></r>"),
        ScriptedReply::Xml("<r><isSuccess>0</isSuccess><error>Not now.</error></r>"),
        ScriptedReply::Http(500, "Internal Server Error", "<html/>"),
    };
    for (const auto& reply : incomplete) {
        auto window = Open<ui::TForm13>();
        server_.Enqueue(reply);
        window->LoadVoucher("DV-4", "12/31/2025", "Loaded");
        // A full line is written, so the refusal cannot come from the empty-voucher check.
        window->Grid()->WriteLine(1, {"5", "Expenses", "typed", "7", ""});
        dialogs_.Clear();
        const std::size_t sent = Sent();
        Find<QPushButton>(*window, "savebtn")->click();
        EXPECT_EQ(Sent(), sent);
        ASSERT_EQ(dialogs_.shown.size(), 1u);
        EXPECT_TRUE(dialogs_.shown[0].text.contains("DV-4")) << dialogs_.shown[0].text.toStdString();
        EXPECT_NE(window->result(), QDialog::Accepted);

        // Loaded again, completely, it saves as a change of that voucher.
        server_.Enqueue(ScriptedReply::Xml("<r><isSuccess>1</isSuccess><Vouchers>" + line + "</Vouchers></r>"));
        window->LoadVoucher("DV-4", "12/31/2025", "Loaded");
        server_.Enqueue(ScriptedReply::Xml(kSaved));
        Find<QPushButton>(*window, "savebtn")->click();
        EXPECT_EQ(server_.Requests().back().requestLine, "POST /ModifyDebitVoucher HTTP/1.0");
        EXPECT_EQ(window->result(), QDialog::Accepted);
    }
}

// "2026-01-05" cannot be converted to the picker's date, so an error names it and no fetch is
// sent. Mode, number, description and the typed line all stay as they were before the load.
TEST_F(VoucherRepliesTest, ADateThatDoesNotConvertStopsTheLoadBeforeAnyChange) {
    auto window = Open<ui::TForm14>();
    window->Grid()->WriteLine(1, {"4", "Income", "kept", "5", ""});
    window->LoadVoucher("CV-1", "2026-01-05", "new text");
    ASSERT_EQ(dialogs_.shown.size(), 1u);
    EXPECT_EQ(dialogs_.shown[0].icon, ui::MessageIcon::Error);
    EXPECT_TRUE(dialogs_.shown[0].text.contains("2026-01-05")) << dialogs_.shown[0].text.toStdString();
    EXPECT_EQ(Sent(), 1u);  // the chart only
    EXPECT_EQ(window->Mode(), "new");
    EXPECT_EQ(window->VoucherNo(), "");
    EXPECT_EQ(Text(*window, "description_txt"), "");
    EXPECT_EQ(GridLines(*window), QStringList{"4|Income|kept|5"});
}

// Success with no Vouchers element sets both totals to 0 and leaves the grid empty. The save is
// then refused as empty before any request is made.
TEST_F(VoucherRepliesTest, AVoucherLoadedWithoutLinesIsRefusedAsEmpty) {
    auto window = Open<ui::TForm15>();
    server_.Enqueue(ScriptedReply::Xml("<r><isSuccess>1</isSuccess></r>"));
    window->LoadVoucher("JV-2", "1/1/2026", "");
    EXPECT_EQ(Text(*window, "totaldebit"), "0");
    EXPECT_EQ(Text(*window, "totalcredit"), "0");
    const std::size_t sent = Sent();
    Find<QPushButton>(*window, "savebtn")->click();
    EXPECT_EQ(dialogs_.Texts(), QStringList{"Can not save empty voucher"});
    EXPECT_EQ(Sent(), sent);
}

// ToolButton4, 5 and 6 change nothing, and ToolButton6 is disabled. Cancel rejects the window,
// clears the grid to one blank line and returns it to new mode. ToolButton8 rejects a journal
// window. Only the two chart fetches reach the server.
TEST_F(VoucherRepliesTest, CancelExitAndTheToolBarSendNothing) {
    auto window = Open<ui::TForm13>();
    window->Grid()->WriteLine(1, {"5", "Expenses", "", "10", ""});
    for (const char* inert : {"ToolButton4", "ToolButton5", "ToolButton6"}) Find<QAction>(*window, inert)->trigger();
    EXPECT_FALSE(Find<QAction>(*window, "ToolButton6")->isEnabled());
    EXPECT_EQ(window->result(), 0);
    EXPECT_EQ(GridLines(*window), QStringList{"5|Expenses||10"});

    Find<QPushButton>(*window, "cancelbtn")->click();
    EXPECT_EQ(window->result(), QDialog::Rejected);
    EXPECT_EQ(GridLines(*window), QStringList{"|||"});
    EXPECT_EQ(window->Mode(), "new");

    auto other = Open<ui::TForm15>();
    other->Grid()->WriteLine(1, {"5", "Expenses", "", "10", "10"});
    Find<QAction>(*other, "ToolButton8")->trigger();
    EXPECT_EQ(other->result(), QDialog::Rejected);
    EXPECT_EQ(Sent(), 2u);  // the two charts
    EXPECT_TRUE(dialogs_.shown.empty());
}

// A service caller that runs a command of the user's before the call it forwards, as a click
// handled while the call waits would.
class InterruptingCaller : public ui::ServiceCaller {
public:
    // inner_ is a reference, so the wrapped caller must outlive this one.
    explicit InterruptingCaller(ui::ServiceCaller& inner) : inner_(inner) {}
    // This hook runs once. std::exchange clears it before it runs, so a call made from inside the
    // hook does not run it again.
    std::function<void()> duringNextCall;

    pugi::xml_document Call(QWidget* window, ui::Client client, std::string_view path, const std::string& text,
                            const ui::CallOptions& options = {}) override {
        if (auto during = std::exchange(duringNextCall, nullptr)) during();
        return inner_.Call(window, client, path, text, options);
    }
    // CallServer and CallForBytes forward unchanged, with no hook.
    pugi::xml_document CallServer(QWidget* window, const std::string& host, const std::string& port,
                                  std::string_view path, const std::string& text) override {
        return inner_.CallServer(window, host, port, path, text);
    }
    std::string CallForBytes(QWidget* window, std::string_view path, const std::string& text,
                             const ui::CallOptions& options = {}) override {
        return inner_.CallForBytes(window, path, text, options);
    }

private:
    ui::ServiceCaller& inner_;
};

// The hook clicks save again while the first create waits, before it is forwarded. Two kSaved
// replies are queued so that a second create would be answered, yet only the chart fetch and one
// create are sent. duringNextCall is set after the window is built, so the chart fetch does not
// trigger it.
TEST_F(VoucherRepliesTest, ASaveTriggeredAgainWhileItsCallWaitsSendsOneRequest) {
    InterruptingCaller caller(service_);
    // This context shares data_, dialogs_ and the config directory with the fixture; only the
    // caller differs.
    ui::AppContext context(data_, dialogs_, caller, context_.configDir);
    server_.Enqueue(ScriptedReply::Xml(kChart));
    ui::TForm13 window(context, nullptr);
    window.Grid()->WriteLine(1, {"5", "Expenses", "", "10", ""});
    auto* save = window.findChild<QPushButton*>("savebtn");
    int secondSaves = 0;
    caller.duringNextCall = [&] {
        ++secondSaves;
        save->click();
    };
    server_.Enqueue(ScriptedReply::Xml(kSaved));
    server_.Enqueue(ScriptedReply::Xml(kSaved));
    save->click();
    EXPECT_EQ(secondSaves, 1);
    EXPECT_EQ(window.result(), QDialog::Accepted);
    ASSERT_EQ(Sent(), 2u);  // the chart and one create
    EXPECT_EQ(server_.Requests()[1].requestLine, "POST /CreateDebitVoucher HTTP/1.0");
}

// The roles allow the three commands. Each opening fetches the chart, so kChart is queued before
// every trigger. modalWindows_ records the classes in the order they opened: the menu commands,
// then links Label3, Label5 and Label7.
TEST_F(VoucherRepliesTest, TheMainWindowsCommandsAndLinksOpenTheVoucherWindows) {
    for (const char* role : {"NEW_DEBIT_VOUCHER", "NEW_CREDIT_VOUCHER", "NEW_JOURNAL_VOUCHER"}) data_.AddRole(role);
    ui::TForm2 main(context_);
    for (const char* command : {"DebitVoucher1", "CreditVoucher1", "JournalVoucher1"}) {
        server_.Enqueue(ScriptedReply::Xml(kChart));
        main.findChild<QAction*>(command)->trigger();
    }
    for (const char* link : {"Label3", "Label5", "Label7"}) {
        server_.Enqueue(ScriptedReply::Xml(kChart));
        emit main.findChild<QLabel*>(link)->linkActivated(QStringLiteral("#"));
    }
    EXPECT_EQ(modalWindows_, (QStringList{"TForm13", "TForm14", "TForm15", "TForm13", "TForm14", "TForm15"}));
    EXPECT_TRUE(dialogs_.shown.empty()) << dialogs_.Texts().join("|").toStdString();
}

}  // namespace
