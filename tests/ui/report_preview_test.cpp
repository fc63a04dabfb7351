// The report preview window over produced reports: paging, zoom, the tool bar, save and reopen,
// every export through a replaced file dialog, printing, and failures that keep the window.
#include <filesystem>
#include <fstream>
#include <sstream>

#include <QTest>
#include <QToolButton>

#include "report/SavedReport.hpp"
#include "tests/report/report_fixture.hpp"
#include "tests/ui/client_fixture.hpp"
#include "tests/ui/report_test_support.hpp"
#include "tests/ui/voucher_test_support.hpp"

namespace {

using report::ReportId;
using test_support::OpenPreviews;

// Builds an account ledger from rows of the same shape, each a debit of 10. As the tests below
// count, 120 rows fill three pages and 3 rows fill one.
std::shared_ptr<const report::ProducedReport> LedgerOfPages(int rows) {
    std::vector<report_test::RowText> data;
    for (int i = 1; i <= rows; ++i) {
        data.push_back({{"voucherno_", "DV-" + std::to_string(i)}, {"voucherdate", "1/5/2026"},
                        {"description", "Line " + std::to_string(i)}, {"debit", "10"}, {"credit", "0"}});
    }
    return std::make_shared<const report::ProducedReport>(report_test::ProduceFromRows(ReportId::AccountLedger, data));
}

// Reads the whole file as bytes; if the file can't be opened, nothing is read and the result is
// empty.
std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

class ReportPreviewTest : public test_support::ClientFixture {
protected:
    // Replaces the file dialog: the filter and suffix of each choice are recorded, and the answer
    // is nextFile_, where an empty name stands for a cancelled dialog.
    ReportPreviewTest() {
        context_.chooseSaveFile = [this](QWidget*, const ui::FileChoice& choice) {
            choices_ << choice.filter + " / " + choice.defaultSuffix;
            return nextFile_;
        };
        context_.chooseOpenFile = context_.chooseSaveFile;
        // Makes the output folder up front; the export test checks that it stays empty.
        std::filesystem::create_directories(Out());
    }
    // Closes every preview, so the next test starts with none open.
    ~ReportPreviewTest() override { test_support::CloseAllPreviews(); }

    ui::TForm19* Open(std::shared_ptr<const report::ProducedReport> report) {
        // Every preview opened here is captioned Account Ledger.
        return ui::OpenPreview(context_, nullptr, std::move(report), QString::fromStdString("Account Ledger"));
    }
    // ASSERT returns only from this helper, so a missing button name fails the test while the
    // caller goes on.
    static void Click(ui::TForm19* window, const char* button) {
        auto* tool = window->findChild<QToolButton*>(button);
        ASSERT_NE(tool, nullptr) << button;
        tool->click();
    }
    std::filesystem::path Out() const { return scratch_.Path() / "out"; }
    QString File(const char* name) const { return QString::fromStdString((Out() / name).string()); }

    QString nextFile_;
    QStringList choices_;
};

// Lists the tool buttons in child order with their tooltips; ToolButton18 has no tooltip.
TEST_F(ReportPreviewTest, ToolBarButtonsInOrderWithTheirHints) {
    auto* window = Open(LedgerOfPages(3));
    QStringList seen;
    for (auto* button : window->findChildren<QToolButton*>(QRegularExpression("^ToolButton"))) {
        seen << button->objectName() + "=" + button->toolTip();
    }
    EXPECT_EQ(seen, (QStringList{"ToolButton20=Zoom 100%", "ToolButton1=Fit to width", "ToolButton2=Full Page",
                                 "ToolButton3=First Page", "ToolButton4=Previous Page", "ToolButton6=Next Page",
                                 "ToolButton7=Last PAge", "ToolButton9=Print Setup", "ToolButton10=Print",
                                 "ToolButton5=Save", "ToolButton11=Open", "ToolButton15=Save as HTML File",
                                 "ToolButton16=Save as Text File", "ToolButton18=", "ToolButton21=Save as CSV File",
                                 "ToolButton12=Exit"}));
    EXPECT_EQ(window->windowTitle(), "Account Ledger");
}

// Two 120-row previews. Paging must stop at pages 1 and 3, and moving one window's page must not
// move the other's.
TEST_F(ReportPreviewTest, PagingStopsAtBothEndsAndTwoPreviewsPageIndependently) {
    auto* first = Open(LedgerOfPages(120));
    auto* second = Open(LedgerOfPages(120));
    auto* view = first->PageView();
    ASSERT_EQ(view->PageCount(), 3u);
    EXPECT_EQ(view->CurrentPage(), 1u);
    Click(first, "ToolButton4");  // previous on page 1
    EXPECT_EQ(view->CurrentPage(), 1u);
    Click(first, "ToolButton6");
    Click(first, "ToolButton6");
    EXPECT_EQ(view->CurrentPage(), 3u);
    Click(first, "ToolButton6");  // next on the last page
    EXPECT_EQ(view->CurrentPage(), 3u);
    Click(first, "ToolButton3");
    EXPECT_EQ(view->CurrentPage(), 1u);
    Click(first, "ToolButton7");
    EXPECT_EQ(view->CurrentPage(), 3u);
    EXPECT_EQ(second->PageView()->CurrentPage(), 1u);

    // The key presses below need the second window to be active.
    ASSERT_TRUE(test_support::Activate(*second));
    QTest::keyClick(second, Qt::Key_PageDown);
    EXPECT_EQ(second->PageView()->CurrentPage(), 2u);
    QTest::keyClick(second, Qt::Key_End);
    EXPECT_EQ(second->PageView()->CurrentPage(), 3u);
    QTest::keyClick(second, Qt::Key_PageUp);
    EXPECT_EQ(second->PageView()->CurrentPage(), 2u);
    QTest::keyClick(second, Qt::Key_Home);
    EXPECT_EQ(second->PageView()->CurrentPage(), 1u);
    EXPECT_EQ(view->CurrentPage(), 3u);
}

TEST_F(ReportPreviewTest, ZoomFitsTheWidthOrThePageAndStepsWithTheKeyboard) {
    auto* window = Open(LedgerOfPages(3));
    ASSERT_TRUE(test_support::Activate(*window));
    auto* view = window->PageView();
    EXPECT_DOUBLE_EQ(view->Zoom(), 1.0);
    Click(window, "ToolButton1");
    const double width = view->Zoom();
    EXPECT_LT(width, 1.0);  // the window is narrower than a page
    // At fit-to-width, the scaled page width must fit inside the viewport.
    EXPECT_LE(report::kPageWidth * width, view->viewport()->width());
    Click(window, "ToolButton2");
    EXPECT_LT(view->Zoom(), width);  // a whole page is smaller than its width
    QTest::keyClick(window, Qt::Key_Plus, Qt::ControlModifier);
    // Ctrl+Plus from full page keeps the zoom positive, and Ctrl+Minus then lowers it.
    EXPECT_GT(view->Zoom(), 0.0);
    const double before = view->Zoom();
    QTest::keyClick(window, Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_LT(view->Zoom(), before);
    Click(window, "ToolButton20");
    EXPECT_DOUBLE_EQ(view->Zoom(), 1.0);
}

// Saving with ToolButton5 and then opening the same file with ToolButton11 must give a second
// preview, captioned Preview, whose report equals the source.
TEST_F(ReportPreviewTest, ASavedReportOpensAgainIdenticalInAWindowCaptionedPreview) {
    const auto report = LedgerOfPages(120);
    auto* window = Open(report);
    nextFile_ = File("ledger.qrp");
    Click(window, "ToolButton5");
    EXPECT_EQ(choices_, QStringList{"Quillmark Reports files (*.qrp)|*.qrp / qrp"});
    Click(window, "ToolButton11");
    EXPECT_EQ(choices_.last(), "QRP files (*.qrp)|*.qrp / qrp");
    const auto previews = OpenPreviews();
    ASSERT_EQ(previews.size(), 2u);
    // The order of open previews is not relied on; the reopened one is whichever is not the
    // original.
    auto* reopened = previews[0] == window ? previews[1] : previews[0];
    EXPECT_EQ(reopened->windowTitle(), "Preview");
    ASSERT_EQ(reopened->PageView()->PageCount(), 3u);
    EXPECT_TRUE(reopened->PageView()->Report() == *report);
    EXPECT_TRUE(dialogs_.shown.empty());
}

TEST_F(ReportPreviewTest, EveryExportWritesItsFileAndACancelledDialogWritesNothing) {
    auto* window = Open(LedgerOfPages(120));
    struct Case {
        const char* button;
        const char* file;
        const char* choice;
        const char* content;
    };
    const Case cases[] = {
        {"ToolButton15", "ledger.html", "HTML files (*.html)|*.html / html", "<html"},
        {"ToolButton16", "ledger.txt", "TXT files (*.txt)|*.txt / txt", "Account Ledger"},
        {"ToolButton18", "ledger.pdf", "PDF files (*.pdf)|*.pdf / pdf", "%PDF"},
        {"ToolButton21", "ledger.csv", "CSV files (*.csv)|*.csv / csv", "Voucher No,Date"},
    };
    // Each export runs twice: first with an empty name, which must write nothing, then with a real
    // file that must contain the format's marker.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        nextFile_.clear();  // cancelled
        Click(window, c.button);
        EXPECT_TRUE(std::filesystem::is_empty(Out()));
        nextFile_ = File(c.file);
        Click(window, c.button);
        EXPECT_EQ(choices_.last(), c.choice);
        EXPECT_NE(ReadFile(Out() / c.file).find(c.content), std::string::npos);
        // The folder is emptied after each case, so the next emptiness check holds.
        for (const auto& entry : std::filesystem::directory_iterator(Out())) std::filesystem::remove_all(entry);
    }
    EXPECT_TRUE(dialogs_.shown.empty()) << dialogs_.Texts().join("; ").toStdString();
}

// Exporting a PDF into a missing folder, and opening a .qrp file that is not a report, must each
// show an error naming the path. The window must stay open with its one-page report.
TEST_F(ReportPreviewTest, AFailedSaveOrOpenIsShownAndTheWindowKeepsItsReport) {
    auto* window = Open(LedgerOfPages(3));
    nextFile_ = File("no-such-folder/ledger.pdf");
    Click(window, "ToolButton18");
    nextFile_ = File("not-a-report.qrp");
    // A plain text file under the .qrp name.
    std::ofstream(Out() / "not-a-report.qrp") << "hello";
    Click(window, "ToolButton11");
    ASSERT_EQ(dialogs_.shown.size(), 2u);
    EXPECT_EQ(dialogs_.shown[0].icon, ui::MessageIcon::Error);
    EXPECT_TRUE(dialogs_.shown[0].text.contains("no-such-folder"));
    EXPECT_TRUE(dialogs_.shown[1].text.contains("not-a-report.qrp"));
    EXPECT_EQ(OpenPreviews().size(), 1u);
    EXPECT_TRUE(window->isVisible());
    // Still the original one-page report; the failed open did not replace it.
    EXPECT_EQ(window->PageView()->PageCount(), 1u);
}

TEST_F(ReportPreviewTest, PrintSendsEveryPageToThePrinterChosenInSetup) {
    auto* window = Open(LedgerOfPages(120));
    const QString pdf = File("printed.pdf");
    // Print setup is replaced so that output goes to a PDF file; the page count in that PDF shows
    // that all three pages were printed.
    context_.setUpPrinter = [&](QWidget*, QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        return true;
    };
    // Setup runs first, so Print uses the printer that setup configured.
    Click(window, "ToolButton9");
    Click(window, "ToolButton10");
    const auto printed = ReadFile(pdf.toStdString());
    EXPECT_NE(printed.find("/Count 3"), std::string::npos);
    EXPECT_TRUE(dialogs_.shown.empty()) << dialogs_.Texts().join("; ").toStdString();
}

}  // namespace
