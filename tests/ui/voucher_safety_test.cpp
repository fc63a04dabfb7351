// Vouchers that are saved once, shown whole and found however many there are: the number a save
// got, amounts of twelve digits, dates typed in full, a save whose reply was lost, two users
// changing one voucher, a search broader than the service's limit, and a report that outlasts the
// silence limit. Against a real quillmark-server over HTTPS.
#include <atomic>
#include <chrono>
#include <thread>

#include <QCalendarWidget>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QTreeWidget>

#include "server/books/voucher_store.hpp"
#include "tests/support/https_client.hpp"
#include "tests/support/temp_server.hpp"
#include "tests/ui/client_fixture.hpp"
#include "tests/ui/report_test_support.hpp"
#include "tests/ui/voucher_test_support.hpp"
#include "ui/accounts/Openingbalancesformf.hpp"
#include "ui/common/AmountFit.hpp"
#include "ui/main/Mainformf.hpp"
#include "ui/reports/Prereportgeneralformf.hpp"
#include "ui/reports/ReportCommand.hpp"
#include "ui/vouchers/Cvformf.hpp"
#include "ui/vouchers/DatePicker.hpp"
#include "ui/vouchers/Dvformf.hpp"
#include "ui/vouchers/Jvformf.hpp"
#include "ui/vouchers/Vouchersearchformf.hpp"
#include "ui/vouchers/WireDates.hpp"
#include "wire/reply.hpp"

namespace {

using namespace std::chrono_literals;
using test_support::Keys;
using test_support::Press;
using test_support::TempServer;

std::string LoginSession(unsigned short port) {
    const auto reply = test_support::Call(port, "/Login",
                                          std::string("<Login><user>admin</user><password>") +
                                              TempServer::kAdminPassword + "</password></Login>");
    return wire::ReadChildText(reply.document_element(), "sessionid");
}

// Holds the replies of one path on the server until released, as a network that lost them would.
// Released when it goes; it waits until no server worker is still inside its hold.
class ReplyHold {
public:
    // Installs a hook that runs on the server's worker thread before each reply. The hook holds
    // the State through its own shared_ptr, so the State stays alive even after this object is
    // gone and the hook is still installed.
    ReplyHold(TempServer& server, std::string path) : state_(std::make_shared<State>()) {
        server.SetBeforeReply([state = state_, path = std::move(path)](std::string_view done) {
            // Replies on other paths pass straight through. Once released, later replies on the
            // same path also pass without waiting, because the hook stays installed.
            if (done != path || state->released) return;
            // inside counts the workers waiting in the hook right now, so the destructor knows
            // when they have all left. held counts every reply ever stopped, and Held() reports
            // it.
            ++state->inside;
            ++state->held;
            while (!state->released) std::this_thread::sleep_for(5ms);
            // Decremented only after release, so a worker holds the count up for as long as it is
            // still in the loop.
            --state->inside;
        });
    }
    // Release comes first, so that each waiting worker can leave its loop. The destructor then
    // spins until inside reaches zero, and pauses a further 20 ms before the test goes on.
    ~ReplyHold() {
        state_->released = true;
        while (state_->inside > 0) std::this_thread::sleep_for(5ms);
        std::this_thread::sleep_for(20ms);
    }
    // The tests expect this to be 1, showing that exactly one reply on the path reached the hook
    // while it held.
    int Held() const { return state_->held; }

private:
    // The fields are atomics because the server worker writes them while the test thread reads and
    // sets them.
    struct State {
        std::atomic<bool> released{false};
        std::atomic<int> inside{0};
        std::atomic<int> held{0};
    };
    std::shared_ptr<State> state_;
};

// Logs the admin in as the fixture is built, and points data_ at the temporary server's port and
// the new session. Every window made from context_ therefore talks to books_.
class VoucherSafetyTest : public test_support::ClientFixture {
protected:
    VoucherSafetyTest() {
        session_ = LoginSession(books_.Port());
        data_.SetPort(std::to_string(books_.Port()));
        data_.SetSessionId(session_);
    }

    // Wraps body in a root element whose first child is the session id, and posts it to "/"
    // followed by path.
    pugi::xml_document Service(const std::string& path, const std::string& root, const std::string& body) {
        return test_support::Call(books_.Port(), "/" + path,
                                  "<" + root + "><sessionid>" + session_ + "</sessionid>" + body + "</" + root + ">");
    }
    // Every debit voucher the books hold, as "number|description|amount".
    QStringList DebitVouchers() {
        // Asks for every debit voucher from 1/1/1900 to 12/31/2999. A row with an empty
        // description reads like "DV-1||40.00".
        QStringList rows;
        Guard(Service("SearchVouchers", "SearchVoucher",
                      "<datefrom>1/1/1900</datefrom><dateto>12/31/2999</dateto><amountoption>=</amountoption>"
                      "<vtype>dv</vtype>"),
              rows);
        return rows;
    }
    // Appends one "number|description|amount" row for each Voucher item under Vouchers. pugixml's
    // child_value gives an empty string for a missing child, so such a field is left empty rather
    // than failing.
    static void Guard(const pugi::xml_document& reply, QStringList& rows) {
        for (const auto row : wire::ListItems(reply.document_element(), "Vouchers", "Voucher")) {
            rows << QString::fromUtf8(row.child_value("voucherno")) + "|" + row.child_value("description") + "|" +
                        row.child_value("amount");
        }
    }
    // Books `count` debit vouchers of 1.00 on expenses straight into the store, day after day.
    void BookMany(int count) {
        // All the drafts go through one write transaction and are visible only after the single
        // Commit at the end.
        store::Transaction tx(books_.Database(), store::Intent::Write);
        for (int i = 0; i < count; ++i) {
            books::Draft draft;
            draft.kind = books::Kind::Debit;
            // Day i after 1 January 2020: i = 0 gives 1/1/2020 and i = 2 gives 1/3/2020. The
            // search tests rely on these dates, with DV-2 booked on 1/2/2020.
            draft.date = wire::Date::FromDays(std::chrono::sys_days(std::chrono::year(2020) / 1 / 1) + std::chrono::days(i));
            draft.description = "Voucher " + std::to_string(i + 1);
            // One line of 100 cents, that is 1.00, on account code 5.
            draft.lines.push_back({1, "5", "", wire::Amount::FromCents(100), {}});
            books::CreateVoucher(tx, draft, {1, "admin"}, 0);
        }
        tx.Commit();
    }
    // Writes the account code and the amount into the grid line that SetCell addresses as 1.
    static void FillLine(ui::VoucherEditor& window, const QString& code, const QString& amount) {
        window.Grid()->SetCell(1, ui::VoucherGrid::CodeColumn, code);
        window.Grid()->SetCell(1, ui::VoucherGrid::AmountColumn, amount);
    }

    TempServer books_;
    std::string session_;
};

// ---- the number of a saved voucher --------------------------------------------------------------

TEST_F(VoucherSafetyTest, TheNumberASaveGotShowsInTheMainWindowAndInTheVoucherLoadedForChange) {
    // The role lets the main window's debit voucher command open the editor.
    data_.AddRole("NEW_DEBIT_VOUCHER");
    ui::TForm2 main(context_);
    // Runs when the editor is shown modally, so the save happens inside DebitVoucher1Click and the
    // main window can report the saved number afterwards.
    onModal_ = [](QDialog& dialog) {
        auto& window = static_cast<ui::VoucherEditor&>(dialog);
        FillLine(window, "5", "12.50");
        window.SaveVoucher();
        return window.result();
    };
    main.DebitVoucher1Click();
    ASSERT_TRUE(dialogs_.shown.empty()) << dialogs_.Texts().join("\n").toStdString();
    // The main window's status bar shows the number the server gave the save.
    EXPECT_EQ(main.statusBar()->currentMessage(), "Cash payment DV-1 saved.");

    ui::TForm14 credit(context_, nullptr);
    // Credit vouchers are numbered on their own, so this one is CV-1 even though DV-1 already
    // exists.
    FillLine(credit, "4", "3");
    credit.SaveVoucher();
    EXPECT_EQ(credit.SavedMessage(), "Cash receipt CV-1 saved.");

    ui::TForm13 window(context_, nullptr);
    auto* number = window.findChild<QLineEdit*>("voucherno_txt");
    ASSERT_NE(number, nullptr);
    EXPECT_FALSE(number->isVisibleTo(&window)) << "a new voucher has no number yet";
    // Loads DV-1 under today's date in wire form, the date its new-voucher save carried.
    window.LoadVoucher("DV-1", QString::fromStdString(ui::WireDate(QDate::currentDate())), "");
    EXPECT_TRUE(number->isVisibleTo(&window));
    EXPECT_EQ(number->text(), "DV-1");
    // Saving a loaded voucher keeps its number: the message names DV-1, not DV-2.
    window.Grid()->SetCell(1, ui::VoucherGrid::AmountColumn, "13");
    window.SaveVoucher();
    EXPECT_EQ(window.SavedMessage(), "Cash payment DV-1 saved.");
}

// ---- amounts shown whole ------------------------------------------------------------------------

TEST_F(VoucherSafetyTest, AmountsOfTwelveDigitsAreShownWholeAndRightAligned) {
    // Twelve integer digits and two decimals, the longest amount these checks cover.
    const QString amount = QStringLiteral("123456789012.34");
    // Every voucher kind is checked, so each kind's grid and totals are covered.
    for (const auto* kind : app::kVoucherKinds) {
        ui::VoucherEditor window(context_, nullptr, *kind);
        ASSERT_TRUE(test_support::Activate(window));
        const auto* grid = window.Grid();
        // An 8-pixel margin on top of the text's width. A column narrower than this would cut the
        // amount.
        const int needed = QFontMetrics(grid->font()).horizontalAdvance(amount) + 8;
        // Every column from the amount column to the last is checked, so a kind with both debit
        // and credit columns has both measured.
        for (int column = ui::VoucherGrid::AmountColumn; column < grid->columnCount(); ++column) {
            window.Grid()->SetCell(1, column, amount);
            EXPECT_GE(grid->columnWidth(column), needed) << kind->caption << " column " << column;
            EXPECT_EQ(grid->item(0, column)->textAlignment(), int(Qt::AlignRight | Qt::AlignVCenter))
                << kind->caption << " column " << column;
            // The column's right edge must fall inside the viewport, so the amount is seen without
            // scrolling.
            EXPECT_LE(grid->columnViewportPosition(column) + grid->columnWidth(column), grid->viewport()->width())
                << kind->caption << ": the column is inside the window, not behind a scroll bar";
        }
        // With one line of the amount, each total box that exists must equal it.
        window.RecalcTotals();
        for (const char* name : {"total", "totaldebit", "totalcredit"}) {
            // findChild gives null for a box this kind lacks, so each kind is checked only against
            // its own totals.
            if (auto* box = window.findChild<QLineEdit*>(name)) {
                EXPECT_EQ(box->text(), amount) << name;
                EXPECT_GE(box->width(), QFontMetrics(box->font()).horizontalAdvance(amount) + 8) << name;
                EXPECT_TRUE(box->alignment() & Qt::AlignRight) << name;
            }
        }
    }
    ui::TForm17 search(context_, nullptr);
    const QTreeWidget* list = search.Results();
    // Column 3 of the search results must also fit the twelve-digit amount.
    EXPECT_GE(list->columnWidth(3), QFontMetrics(list->font()).horizontalAdvance(amount) + 8);
}

// ---- dates --------------------------------------------------------------------------------------

TEST(TypedDateTest, ReadsFullDatesAndDigitsThatHaveOneReading) {
    struct Case {
        const char* typed;
        QDate date;  // invalid: refused
        // The default empty text is contained in any problem, so a valid case checks only the
        // date.
        const char* problem = "";
    };
    const Case cases[] = {
        {"11/28/2026", QDate(2026, 11, 28)},
        {"1/5/2026", QDate(2026, 1, 5)},
        {"01-05-2026", QDate(2026, 1, 5)},
        {"1.5.2026", QDate(2026, 1, 5)},
        {"/11/28/2026", QDate(2026, 11, 28)},  // as the voucher book's dialog shows its dates
        {" 2/29/2024 ", QDate(2024, 2, 29)},
        {"11282026", QDate(2026, 11, 28)},
        {"152026", QDate(2026, 1, 5)},
        {"1312026", QDate(2026, 1, 31)},  // 13/1 is no month: one reading only
        {"1112026", QDate(), "could be 1/11/2026 or 11/1/2026"},
        {"2/30/2026", QDate(), "\"2/30/2026\" is not a date"},
        {"13/1/2026", QDate(), "is not a date"},
        {"11/28/26", QDate(), "the year needs four digits"},
        {"11/28", QDate(), "is not a date"},
        {"", QDate(), "The date is empty"},
        {"123", QDate(), "is not a date"},
    };
    for (const auto& c : cases) {
        const auto read = ui::ReadTypedDate(QString::fromLatin1(c.typed));
        EXPECT_EQ(read.date.value_or(QDate()), c.date) << c.typed;
        EXPECT_TRUE(read.problem.contains(QString::fromLatin1(c.problem))) << c.typed << ": " << read.problem.toStdString();
        // Every refusal must also show an example of how to type a date.
        if (!c.date.isValid()) {
            EXPECT_TRUE(read.problem.contains("for example")) << c.typed << ": says how to type it";
        }
    }
}

TEST_F(VoucherSafetyTest, AVoucherDateIsTypedWithItsSeparatorsOrWithoutOrPicked) {
    ui::TForm13 window(context_, nullptr);
    ASSERT_TRUE(test_support::Activate(window));
    // The date box is expected to hold focus when the window opens.
    auto* date = window.findChild<ui::DatePicker*>("DateTimePicker1");
    auto* description = window.findChild<QLineEdit*>("description_txt");
    ASSERT_EQ(QApplication::focusWidget(), date);
    // Selects all first so each entry replaces the previous text. Tab then leaves the box, which
    // is where the typed text is read.
    const auto typeDate = [&](const QString& text) {
        date->setFocus();
        date->selectAll();
        Keys(text);
        Press(Qt::Key_Tab);
        QApplication::processEvents();
    };
    typeDate("11/28/2026");
    EXPECT_EQ(date->date(), QDate(2026, 11, 28));
    EXPECT_EQ(date->text(), "11/28/2026");
    // After a valid date, Tab moves on to the description, and no typed character spills into it.
    EXPECT_EQ(QApplication::focusWidget(), description);
    EXPECT_EQ(description->text(), "") << "nothing of the date lands in the description";
    // Eight digits without separators read as MMDDYYYY.
    typeDate("03152026");
    EXPECT_EQ(date->date(), QDate(2026, 3, 15));
    EXPECT_TRUE(dialogs_.shown.empty());

    typeDate("2/30/2026");  // no such day: refused where it is typed
    ASSERT_EQ(dialogs_.shown.size(), 1u);
    EXPECT_EQ(dialogs_.shown[0].caption, "Warning");
    EXPECT_TRUE(dialogs_.shown[0].text.startsWith("\"2/30/2026\" is not a date.")) << dialogs_.shown[0].text.toStdString();
    // A refused date keeps focus in the date box and leaves the last accepted date, 3/15/2026, in
    // place.
    EXPECT_EQ(QApplication::focusWidget(), date);
    EXPECT_EQ(date->date(), QDate(2026, 3, 15));
    // The save shows a second warning, and the books stay empty.
    window.SaveVoucher();  // a save refuses it too, and sends nothing
    EXPECT_EQ(dialogs_.shown.size(), 2u);
    EXPECT_TRUE(DebitVouchers().isEmpty());

    // Puts the kept date's text back before the calendar is opened with Alt+Down.
    date->setText(date->date().toString("MM/dd/yyyy"));
    Press(Qt::Key_Down, Qt::AltModifier);  // the calendar
    QCalendarWidget* calendar = date->Calendar();
    ASSERT_NE(calendar, nullptr);
    ASSERT_TRUE(calendar->isVisible());
    calendar->setSelectedDate(QDate(2026, 4, 2));
    // Emitting activated stands for choosing a day. The calendar closes and the box shows it
    // zero-padded as MM/dd/yyyy.
    emit calendar->activated(QDate(2026, 4, 2));
    EXPECT_FALSE(calendar->isVisible());
    EXPECT_EQ(date->date(), QDate(2026, 4, 2));
    EXPECT_EQ(date->text(), "04/02/2026");
}

TEST_F(VoucherSafetyTest, ReportAndSearchDatesAreTypedTheSameWay) {
    ui::TForm21 dialog(nullptr);
    // Routes the dialog's date refusals to the recorded message boxes so they can be counted.
    ui::TellDateRefusals(&dialog, dialogs_);
    auto* from = dialog.findChild<ui::DatePicker*>("fromdate");
    auto* to = dialog.findChild<ui::DatePicker*>("todate");
    from->setText("1/5/2026");
    to->setText("13/1/2026");
    // The refused to-date keeps the dialog from confirming.
    dialog.BitBtn1Click();
    EXPECT_FALSE(dialog.Confirmed());
    ASSERT_EQ(dialogs_.shown.size(), 1u);
    EXPECT_TRUE(dialogs_.shown[0].text.contains("\"13/1/2026\" is not a date")) << dialogs_.shown[0].text.toStdString();
    to->setText("01312026");
    dialog.BitBtn1Click();
    EXPECT_TRUE(dialog.Confirmed());
    EXPECT_EQ(dialog.FromText(), "1/5/2026");
    // "01312026" is confirmed and given back as "1/31/2026", without leading zeros.
    EXPECT_EQ(dialog.ToText(), "1/31/2026");

    BookMany(3);  // 1/1, 1/2 and 1/3/2020
    ui::TForm17 search(context_, nullptr);
    search.SetSearchKind("1");
    // Both bounds are 2 January 2020, one typed with slashes and one with dots, so only the second
    // of the three booked vouchers is found.
    search.findChild<ui::DatePicker*>("datefromfind")->setText("01/02/2020");
    search.findChild<ui::DatePicker*>("datetofind")->setText("1.2.2020");
    search.BitBtn1Click();
    ASSERT_EQ(search.Results()->topLevelItemCount(), 1);
    EXPECT_EQ(search.Results()->topLevelItem(0)->text(0), "DV-2");
}

// ---- a save whose reply was lost ----------------------------------------------------------------

TEST_F(VoucherSafetyTest, ASaveWhoseReplyWasLostIsBookedOnceHoweverOftenItIsSavedAgain) {
    // A client limit of 600 ms makes the held save time out quickly.
    auto limits = service_.Environment().Limits();
    limits.replyTimeout = 600ms;
    service_.Environment().SetLimits(limits);
    ui::TForm13 window(context_, nullptr);
    ASSERT_TRUE(test_support::Activate(window));
    FillLine(window, "5", "40");
    {
        // The server books the voucher, but its reply is held until this block ends.
        ReplyHold hold(books_, "/CreateDebitVoucher");  // the save is booked, its reply never comes
        window.SaveVoucher();
        EXPECT_EQ(hold.Held(), 1);
    }
    ASSERT_EQ(dialogs_.shown.size(), 1u);
    EXPECT_TRUE(dialogs_.shown[0].text.contains("did not answer within")) << dialogs_.shown[0].text.toStdString();
    EXPECT_TRUE(dialogs_.shown[0].text.contains("Whether the voucher was saved is not known. Saving again is safe"))
        << dialogs_.shown[0].text.toStdString();
    EXPECT_TRUE(window.isVisible());
    // The save was booked once, with an empty description, and the window stays open for another
    // try.
    EXPECT_EQ(DebitVouchers(), (QStringList{"DV-1||40.00"}));

    // Saved again and cancelled by the user while the service holds the reply.
    limits.replyTimeout = 120s;
    service_.Environment().SetLimits(limits);
    dialogs_.Clear();
    {
        ReplyHold hold(books_, "/CreateDebitVoucher");
        QTimer cancel;
        // Every 100 ms, clicks the first visible CancelCall button and stops. This relies on
        // SaveVoucher handling events while it waits, so the timer can fire.
        QObject::connect(&cancel, &QTimer::timeout, [&] {
            for (auto* button : QApplication::allWidgets()) {
                if (button->objectName() == "CancelCall" && button->isVisible()) {
                    static_cast<QPushButton*>(button)->click();
                    cancel.stop();
                }
            }
        });
        cancel.start(100);
        window.SaveVoucher();
        // The repeated save reached the server and was held again.
        EXPECT_EQ(hold.Held(), 1) << "the service answered the repeated key (held here too)";
    }
    ASSERT_EQ(dialogs_.shown.size(), 1u);
    EXPECT_TRUE(dialogs_.shown[0].text.contains("was cancelled")) << dialogs_.shown[0].text.toStdString();
    EXPECT_TRUE(dialogs_.shown[0].text.contains("Saving again is safe"));

    dialogs_.Clear();
    // No hold this time. The reply names the first booking, and the books still show one voucher.
    window.SaveVoucher();  // the reply comes this time: the first booking, not a second one
    EXPECT_TRUE(dialogs_.shown.empty()) << dialogs_.Texts().join("\n").toStdString();
    EXPECT_EQ(window.result(), QDialog::Accepted);
    EXPECT_EQ(window.SavedMessage(), "Cash payment DV-1 saved.");
    EXPECT_EQ(DebitVouchers(), (QStringList{"DV-1||40.00"}));

    // Another voucher with the same content is a new save with a new key.
    ui::TForm13 next(context_, nullptr);
    FillLine(next, "5", "40");
    next.SaveVoucher();
    EXPECT_EQ(next.SavedMessage(), "Cash payment DV-2 saved.");
}

// ---- two users changing one voucher -------------------------------------------------------------

TEST_F(VoucherSafetyTest, AChangeOverSomeoneElsesChangeIsRefusedNamingThemAndOffersALoad) {
    ui::TForm13 first(context_, nullptr);
    FillLine(first, "5", "10");
    first.SaveVoucher();
    ASSERT_EQ(first.SavedMessage(), "Cash payment DV-1 saved.");
    const QString today = QString::fromStdString(ui::WireDate(QDate::currentDate()));

    // A second client: its own session, message boxes and windows.
    app::Tdata otherData;
    test_support::RecordingDialogs otherDialogs;
    ui::QtServiceCaller otherService(otherData, otherDialogs, QString::fromStdString((scratch_.Path() / "t2").string()));
    ui::AppContext other(otherData, otherDialogs, otherService, QString::fromStdString((scratch_.Path() / "c2").string()));
    otherData.SetHost("127.0.0.1");
    otherData.SetPort(std::to_string(books_.Port()));
    otherData.SetSessionId(LoginSession(books_.Port()));

    ui::TForm13 mine(context_, nullptr);
    ui::TForm13 theirs(other, nullptr);
    mine.LoadVoucher("DV-1", today, "");
    theirs.LoadVoucher("DV-1", today, "");
    theirs.findChild<QLineEdit*>("description_txt")->setText("Paid twice?");
    theirs.SaveVoucher();
    // The other client's save must succeed first, so that mine is the one made over someone else's
    // change.
    ASSERT_EQ(theirs.result(), QDialog::Accepted) << otherDialogs.Texts().join("\n").toStdString();

    mine.Grid()->SetCell(1, ui::VoucherGrid::AmountColumn, "11");
    // Declines the offered reload.
    dialogs_.answerYes = false;
    mine.SaveVoucher();
    ASSERT_EQ(dialogs_.shown.size(), 1u);
    // Both clients log in as admin, so admin is the user named.
    EXPECT_TRUE(dialogs_.shown[0].text.startsWith("Voucher DV-1 was changed by admin on ")) << dialogs_.shown[0].text.toStdString();
    EXPECT_TRUE(dialogs_.shown[0].text.contains("your change was not saved"));
    ASSERT_EQ(dialogs_.questions.size(), 1);
    EXPECT_TRUE(dialogs_.questions[0].startsWith("Load voucher DV-1 again"));
    // The refused save changed nothing: the other client's description and the original 10.00
    // stand.
    EXPECT_EQ(DebitVouchers(), (QStringList{"DV-1|Paid twice?|10.00"}));

    dialogs_.Clear();
    dialogs_.answerYes = true;  // this time: load it again, then change it
    // The save is refused again, and this time the load is accepted. The window then shows the
    // other client's description and 10.00, with no unsaved input.
    mine.SaveVoucher();
    EXPECT_EQ(mine.findChild<QLineEdit*>("description_txt")->text(), "Paid twice?");
    EXPECT_EQ(mine.Grid()->Cell(1, ui::VoucherGrid::AmountColumn), "10.00");
    EXPECT_FALSE(mine.HasUnsavedInput());
    mine.Grid()->SetCell(1, ui::VoucherGrid::AmountColumn, "11");
    dialogs_.Clear();
    mine.SaveVoucher();
    EXPECT_TRUE(dialogs_.shown.empty()) << dialogs_.Texts().join("\n").toStdString();
    EXPECT_EQ(DebitVouchers(), (QStringList{"DV-1|Paid twice?|11.00"}));
}

// ---- closing with typed lines -------------------------------------------------------------------

TEST_F(VoucherSafetyTest, ClosingAVoucherWithTypedLinesAsksFirst) {
    ui::TForm15 window(context_, nullptr);
    ASSERT_TRUE(test_support::Activate(window));
    EXPECT_FALSE(window.HasUnsavedInput());
    Press(Qt::Key_Tab);
    Press(Qt::Key_Tab);  // into line 1
    // Text still in the cell editor counts as unsaved input before it is committed.
    Keys("5");          // an account code still in its editor
    EXPECT_TRUE(window.HasUnsavedInput());
    dialogs_.answerYes = false;
    window.findChild<QAction*>("ToolButton8")->trigger();  // Exit
    // The Exit action and the close box each ask, so the two declined answers give two questions
    // and the window stays open.
    window.close();                                         // the close box
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(dialogs_.questions.size(), 2);
    dialogs_.answerYes = true;
    window.close();
    EXPECT_FALSE(window.isVisible());

    ui::TForm13 untouched(context_, nullptr);
    ASSERT_TRUE(test_support::Activate(untouched));
    dialogs_.Clear();
    // A window with nothing typed closes without a question.
    untouched.close();
    EXPECT_FALSE(untouched.isVisible());
    EXPECT_TRUE(dialogs_.questions.isEmpty());
}

// ---- a search broader than the limit ------------------------------------------------------------

TEST_F(VoucherSafetyTest, ABroadSearchShowsTheNewestAndSaysHowManyItLeftOut) {
    // Five more vouchers than the 1,000 rows the search shows.
    BookMany(1005);
    ui::TForm17 search(context_, nullptr);
    search.SetSearchKind("1");
    search.findChild<ui::DatePicker*>("datefromfind")->setDate(QDate(1975, 8, 14));
    search.findChild<ui::DatePicker*>("datetofind")->setDate(QDate(2030, 1, 1));
    search.BitBtn1Click();
    EXPECT_TRUE(dialogs_.shown.empty()) << dialogs_.Texts().join("\n").toStdString();
    const QTreeWidget* list = search.Results();
    ASSERT_EQ(list->topLevelItemCount(), 1000);
    // The newest 1,000 of 1,005 are shown, oldest first: 1,005 − 1,000 + 1 gives DV-6 at the top
    // and DV-1005 at the bottom.
    EXPECT_EQ(list->topLevelItem(0)->text(0), "DV-6") << "the newest thousand, oldest of them first";
    EXPECT_EQ(list->topLevelItem(999)->text(0), "DV-1005");
    auto* note = search.findChild<QLabel*>("LeftOut");
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(note->isVisibleTo(&search));
    // Both counts are written with a thousands separator.
    EXPECT_EQ(note->text(), "Showing the newest 1,000 of 1,005 vouchers: narrow the search.");

    // Searching by number finds a single voucher, and the note is hidden again.
    search.findChild<QLineEdit*>("vouchernofind")->setText("DV-3");  // narrowed: all of it, no note
    search.BitBtn1Click();
    ASSERT_EQ(list->topLevelItemCount(), 1);
    EXPECT_FALSE(note->isVisibleTo(&search));
}

// ---- a report that takes longer than the silence limit ------------------------------------------

TEST_F(VoucherSafetyTest, AReportWaitsPastTheSilenceLimitUntilTheServiceAnswers) {
    // The role lets the report command run.
    data_.AddRole("REPORT_CHART_OF_ACCOUNTS");
    auto limits = service_.Environment().Limits();
    // The server sleeps 1500 ms before answering, five times this 300 ms limit. The test expects
    // no error and a single preview, so the report does not give up at the limit.
    limits.replyTimeout = 300ms;
    service_.Environment().SetLimits(limits);
    books_.SetBeforeReply([](std::string_view path) {
        if (path == "/ReportChartOfAccounts") std::this_thread::sleep_for(1500ms);
    });
    QWidget owner;
    ui::RunReportCommand(context_, &owner, report::ReportId::ChartOfAccounts);
    EXPECT_TRUE(dialogs_.shown.empty()) << dialogs_.Texts().join("\n").toStdString();
    EXPECT_EQ(test_support::OpenPreviews().size(), 1u);
    // Closes the preview so that it does not remain open after the test.
    test_support::CloseAllPreviews();
}

}  // namespace

namespace {

// ---- pictures -----------------------------------------------------------------------------------

QString ScreenshotDir() {
    // Uses QUILLMARK_SCREENSHOT_DIR when it is set, otherwise the current directory, and creates
    // it if needed.
    const QString dir = qEnvironmentVariable("QUILLMARK_SCREENSHOT_DIR", QDir::currentPath());
    QDir().mkpath(dir);
    return dir;
}

// Returns false if the window is never exposed or the PNG cannot be written. The file goes into
// the screenshot directory.
bool Picture(QWidget& window, const char* file) {
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) return false;
    return window.grab().toImage().save(QDir(ScreenshotDir()).filePath(QString::fromLatin1(file)));
}

TEST_F(VoucherSafetyTest, PicturesOfTheWindowsWithLongAmountsTotalsAndALimitedSearch) {
    ui::TForm13 debit(context_, nullptr);
    // The long amounts are written directly into the grid, and RecalcTotals then fills the totals
    // before the picture is taken.
    debit.Grid()->WriteLine(1, {"5", "Expenses", "Machinery for the new plant", "1234567.89", ""});
    debit.Grid()->AppendLine();
    debit.Grid()->WriteLine(2, {"2-1", "Accounts payable", "Largest amount", "123456789012.34", ""});
    debit.RecalcTotals();
    EXPECT_TRUE(Picture(debit, "debit-voucher-long-amounts.png"));

    ui::TForm15 journal(context_, nullptr);
    journal.Grid()->WriteLine(1, {"1-1-2", "Cash at bank", "Loan received", "123456789012.34", ""});
    journal.Grid()->AppendLine();
    // The debit and credit lines carry the same largest amount.
    journal.Grid()->WriteLine(2, {"2-1", "Accounts payable", "Loan", "", "123456789012.34"});
    journal.RecalcTotals();
    EXPECT_TRUE(Picture(journal, "journal-voucher-long-amounts.png"));

    ui::TForm16 balances(context_, nullptr);
    // Sets one debit cell and one credit cell to unequal amounts before the picture is taken.
    balances.Grid()->item(0, ui::TForm16::DebitColumn)->setText("26234.50");
    balances.Grid()->item(3, ui::TForm16::CreditColumn)->setText("25000");
    EXPECT_TRUE(Picture(balances, "opening-balances-totals.png"));

    // One voucher more than the 1,000 rows shown, so the search is cut off and its note appears in
    // the picture.
    BookMany(1001);
    ui::TForm17 search(context_, nullptr);
    search.SetSearchKind("1");
    // Only the end date is set.
    search.findChild<ui::DatePicker*>("datetofind")->setDate(QDate(2030, 1, 1));
    search.BitBtn1Click();
    EXPECT_TRUE(Picture(search, "voucher-search-limited.png"));
}

}  // namespace
