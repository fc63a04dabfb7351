/*
 * Exercises the report exporters end to end. Reports are produced from the fixture rows, written
 * to PDF, other formats or a printer, and read back through the PDF tools or the matching
 * renderers. The PDF tests check that the page count, headings, Urdu text, amounts and totals
 * survive, that every font is embedded, and that a cancel or a failure leaves an earlier file
 * untouched. One test drives all five formats through ExportReport and its extension lookup. The
 * printing test tells pages apart by the text of each produced page's first row.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include <QPrinter>
#include <QRegularExpression>

#include "report/CsvExport.hpp"
#include "report/Export.hpp"
#include "report/PdfExport.hpp"
#include "report/SavedReport.hpp"
#include "report/Printing.hpp"
#include "report/TextExport.hpp"
#include "tests/report/paint_fixture.hpp"
#include "tests/report/report_fixture.hpp"
#include "wire/amount.hpp"

namespace {

using report::ReportId;
using report_test::PdfText;
using report_test::TempFolder;

// The fixture heading with the company name in Urdu, so the bold heading must carry right-to-left
// text in the Arabic fallback font.
report::ProduceOptions UrduCompany() {
    auto options = report_test::FixtureOptions();
    options.heading.companyName = report_test::kUrduCompany;
    return options;
}

wire::Amount Money(const std::string& text) { return wire::Amount::Parse(text); }

// The last line's running balance worked out here from the rows: "<amount> DB" or "<amount> CR".
QRegularExpression FinalBalance(const std::vector<report_test::RowText>& rows) {
    // Both totals start from default Amount values and add every row's debit and credit.
    wire::Amount debit, credit;
    for (const auto& row : rows) {
        debit = debit + Money(row.at("debit"));
        credit = credit + Money(row.at("credit"));
    }
    // Ties go to CR. Debits 500 and credits 200 give "300 DB"; equal totals give a zero balance
    // marked CR.
    const bool cr = credit >= debit;
    const auto balance = cr ? credit - debit : debit - credit;
    // Escaping stops a '.' in the amount from matching any character. The \s+ allows for the
    // spacing pdftotext puts between the amount and its mark.
    return QRegularExpression(QRegularExpression::escape(QString::fromStdString(balance.ToGeneral())) +
                              QStringLiteral("\\s+") + (cr ? QStringLiteral("CR") : QStringLiteral("DB")));
}

// Returns the text of the first item flagged kRowStart on a 0-based page, or an empty string when
// the page has none.
std::string TextOfFirstRow(const report::ProducedReport& report, std::size_t page) {
    for (const auto& item : report.PageItems(page)) {
        if (item.flags & report::kRowStart) return std::string(report.Text(item));
    }
    return {};
}

TEST(PdfExport, TrialBalanceReadsBackWithItsAmountsAndTotals) {
    const auto rows = report_test::TrialBalanceRows();
    const auto report = report_test::ProduceFromRows(ReportId::TrialBalance, rows, UrduCompany());
    TempFolder folder;
    report::WritePdf(report, folder / "trial.pdf");

    // Each produced page must become exactly one PDF page.
    EXPECT_EQ(report_test::PdfPageCount(folder / "trial.pdf"), static_cast<int>(report.PageCount()));
    const QString text = PdfText(folder / "trial.pdf");
    EXPECT_TRUE(text.contains(QStringLiteral("Trial Balance")));
    EXPECT_TRUE(text.contains(QStringLiteral("Account Code & Name")));
    // Urdu text comes back as it was written: letters in order, shaping folded away.
    EXPECT_TRUE(text.contains(QString::fromUtf8(report_test::kUrduCompany))) << text.toStdString();
    EXPECT_TRUE(text.contains(QString::fromUtf8(report_test::kUrduAccount))) << text.toStdString();
    wire::Amount debit, credit;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.at("accname"));
        // Every fixture account has one side zero, so debit plus credit is the single amount
        // printed for it.
        const auto amount = Money(row.at("totaldebit")) + Money(row.at("totalcredit"));
        EXPECT_TRUE(text.contains(QString::fromStdString(row.at("acccode"))));
        EXPECT_TRUE(text.contains(QString::fromStdString(amount.ToGeneral())));
        debit = debit + Money(row.at("totaldebit"));
        credit = credit + Money(row.at("totalcredit"));
    }
    // The totals line must show the debit sum and then the credit sum after the Totals: caption,
    // separated only by whitespace.
    const QRegularExpression totals(QStringLiteral("Totals:\\s+") + QString::fromStdString(debit.ToGeneral()) +
                                    QStringLiteral("\\s+") + QString::fromStdString(credit.ToGeneral()));
    EXPECT_TRUE(text.contains(totals)) << text.toStdString();
}

TEST(PdfExport, LedgerOfSeveralPagesCarriesItsRunningBalance) {
    // 150 lines must span at least three pages, which the assert checks before any per-page check
    // runs.
    const auto rows = report_test::LedgerRows(150);
    const auto report = report_test::ProduceFromRows(ReportId::AccountLedger, rows);
    ASSERT_GE(report.PageCount(), 3u);
    TempFolder folder;
    std::vector<std::size_t> heard;
    // Returning true keeps the write going. Every call must report the report's page count as its
    // total.
    report::WritePdf(report, folder / "ledger.pdf", [&](std::size_t done, std::size_t total) {
        EXPECT_EQ(total, report.PageCount());
        heard.push_back(done);
        return true;
    });
    EXPECT_EQ(heard.size(), report.PageCount() + 1) << "once per page and once at the end";
    EXPECT_EQ(report_test::PdfPageCount(folder / "ledger.pdf"), static_cast<int>(report.PageCount()));
    const auto info = report_test::RunTool(QStringLiteral("pdfinfo"), {QString::fromStdString((folder / "ledger.pdf").string())});
    // The PDF's Title metadata must be the report title, and its page size must be US Letter, 612
    // by 792 points.
    EXPECT_TRUE(QString::fromStdString(info).contains(QRegularExpression(QStringLiteral("Title:\\s+Account Ledger\n"))));
    EXPECT_TRUE(QString::fromStdString(info).contains(QRegularExpression(QStringLiteral("Page size:\\s+612 x 792 pts \\(letter\\)"))))
        << info;

    // PdfText numbers pages from 1, so the page count is also the last page's number.
    // TextOfFirstRow takes 0-based indexes, hence PageCount() - 1 for the same page.
    const auto last = static_cast<int>(report.PageCount());
    const QString lastPage = PdfText(folder / "ledger.pdf", last);
    // The final running balance, recomputed here from all rows, must appear on the last page.
    EXPECT_TRUE(lastPage.contains(FinalBalance(rows))) << lastPage.toStdString();
    EXPECT_TRUE(lastPage.contains(QString::fromStdString(TextOfFirstRow(report, report.PageCount() - 1))));
    const QString firstPage = PdfText(folder / "ledger.pdf", 1);
    EXPECT_TRUE(firstPage.contains(QStringLiteral("Account Ledger")));
    EXPECT_TRUE(firstPage.contains(QStringLiteral("1-1-2 - Bank Alfalah")));
    // The balance after the first three rows must appear on the first page.
    EXPECT_TRUE(firstPage.contains(FinalBalance({rows.begin(), rows.begin() + 3})));
    EXPECT_TRUE(firstPage.contains(QString::fromUtf8(report_test::kUrduAccount)));
}

TEST(PdfExport, EmbedsTheMetricTwinsOfTheLayoutFonts) {
    // Every font pdffonts lists must be embedded. The names must include the five expected ones
    // and nothing outside the two families.
    const auto report = report_test::ProduceFromRows(ReportId::TrialBalance, report_test::TrialBalanceRows(), UrduCompany());
    TempFolder folder;
    report::WritePdf(report, folder / "fonts.pdf");
    std::set<std::string> names;
    for (const auto& font : report_test::PdfFonts(folder / "fonts.pdf")) {
        EXPECT_TRUE(font.embedded) << font.name;
        names.insert(font.name);
    }
    // Times New Roman for data and captions, bold for headings, Arial in the footer, and the Urdu
    // company name (bold) and account name in the Arabic fallback.
    for (const char* expected : {"LiberationSerif", "LiberationSerif-Bold", "LiberationSans", "NotoNaskhArabic-Regular",
                                 "NotoNaskhArabic-Bold"}) {
        EXPECT_TRUE(names.count(expected)) << expected;
    }
    for (const auto& name : names) {
        EXPECT_TRUE(name.starts_with("Liberation") || name.starts_with("NotoNaskhArabic")) << "unexpected font " << name;
    }
}

TEST(PdfExport, CancelledOrFailedWriteLeavesTheFolderAsItWas) {
    const auto report = report_test::ProduceFromRows(ReportId::AccountLedger, report_test::LedgerRows(150));
    TempFolder folder;
    // The folder holds an earlier export whose bytes must survive every stopped write.
    std::ofstream(folder / "ledger.pdf") << "the earlier export";
    // The callback refuses once done reaches stopAt. Stopping at 0 refuses the first call, 1 the
    // second, and the page count the last call after all pages, so cancels before, during and
    // after the page loop are each covered.
    for (const std::size_t stopAt : {std::size_t{0}, std::size_t{1}, report.PageCount()}) {
        SCOPED_TRACE("stopped at " + std::to_string(stopAt));
        EXPECT_THROW(report::WritePdf(report, folder / "ledger.pdf", [&](std::size_t done, std::size_t) { return done < stopAt; }),
                     report::Cancelled);
        // No temporary or partial file may remain beside the original.
        EXPECT_EQ(folder.Files(), std::vector<std::string>{"ledger.pdf"});
        EXPECT_EQ(report_test::ReadWholeFile(folder / "ledger.pdf"), "the earlier export");
    }

    // A path beneath an existing regular file cannot be created, so this write must fail as a
    // ReportError, not as a Cancelled.
    const auto inside = folder / "ledger.pdf" / "x.pdf";
    try {
        report::WritePdf(report, inside);
        ADD_FAILURE() << "no failure";
    } catch (const report::Cancelled&) {
        ADD_FAILURE() << "a failure is not a cancel";
    } catch (const report::ReportError& error) {
        // rfind at position 0 is a starts-with check: the message must open with the quoted path
        // and "cannot be written: ".
        EXPECT_EQ(std::string(error.what()).rfind("\"" + inside.string() + "\" cannot be written: ", 0), 0u) << error.what();
    }
}

TEST(Export, EveryFormatWritesThroughOneEntryAndLeavesNothingWhenStopped) {
    const auto report = report_test::ProduceFromRows(ReportId::AccountLedger, report_test::LedgerRows(150));
    struct Case {
        const char* extension;
        report::ExportFormat format;
    };
    for (const auto& c : {Case{"pdf", report::ExportFormat::Pdf}, Case{"html", report::ExportFormat::Html},
                          Case{"txt", report::ExportFormat::Text}, Case{"csv", report::ExportFormat::Csv},
                          Case{"qrp", report::ExportFormat::Saved}}) {
        SCOPED_TRACE(c.extension);
        // The lookup is given the extension with its leading dot.
        EXPECT_EQ(report::ExportFormatOf(std::string(".") + c.extension), c.format);
        TempFolder folder;
        const auto path = folder / (std::string("ledger.") + c.extension);
        // A callback that refuses at once must throw Cancelled and leave the fresh folder empty.
        EXPECT_THROW(report::ExportReport(report, c.format, path, [](std::size_t, std::size_t) { return false; }),
                     report::Cancelled);
        EXPECT_TRUE(folder.Files().empty());
        // A parent folder that does not exist must fail as a ReportError for every format.
        EXPECT_THROW(report::ExportReport(report, c.format, folder / "missing" / "x"), report::ReportError);

        std::size_t lastDone = 0;
        report::ExportReport(report, c.format, path, [&](std::size_t done, std::size_t total) {
            EXPECT_LE(done, total);
            lastDone = done;
            return true;
        });
        // A lastDone above zero shows progress went past its first report.
        EXPECT_GT(lastDone, 0u);
        ASSERT_TRUE(std::filesystem::is_regular_file(path));
        const auto bytes = report_test::ReadWholeFile(path);
        switch (c.format) {
            case report::ExportFormat::Pdf: EXPECT_EQ(bytes.rfind("%PDF-", 0), 0u); break;
            // The folder must end up holding exactly as many files as the report has pages.
            case report::ExportFormat::Html: EXPECT_EQ(folder.Files().size(), report.PageCount()); break;
            // Text and CSV must equal the in-memory renderers byte for byte, and a saved report
            // must read back equal to the one written.
            case report::ExportFormat::Text: EXPECT_EQ(bytes, report::RenderText(report)); break;
            case report::ExportFormat::Csv: EXPECT_EQ(bytes, report::RenderCsv(report)); break;
            case report::ExportFormat::Saved: EXPECT_TRUE(report::ReadSavedReport(path) == report); break;
        }
    }
    // The lookup also takes extensions without the dot and in upper case, and maps HTM to Html. An
    // unknown or empty extension gives nullopt.
    EXPECT_EQ(report::ExportFormatOf("HTM"), report::ExportFormat::Html);
    EXPECT_EQ(report::ExportFormatOf("QRP"), report::ExportFormat::Saved);
    EXPECT_EQ(report::ExportFormatOf("doc"), std::nullopt);
    EXPECT_EQ(report::ExportFormatOf(""), std::nullopt);
}

TEST(Printing, PrintsTheChosenPagesInTheChosenOrder) {
    const auto report = report_test::ProduceFromRows(ReportId::AccountLedger, report_test::LedgerRows(150));
    ASSERT_GE(report.PageCount(), 3u);
    TempFolder folder;
    // Each call prints to the same PDF, replacing the last one. A from of 0 leaves the printer's
    // range alone, so all pages print.
    const auto print = [&](int from, int to, QPrinter::PageOrder order) {
        QPrinter printer(QPrinter::HighResolution);
        report::PrepareReportPrinter(printer, report);
        // Output format and file are set after PrepareReportPrinter, so whatever it sets, the
        // print goes to this PDF.
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString((folder / "printed.pdf").string()));
        if (from > 0) {
            printer.setPrintRange(QPrinter::PageRange);
            printer.setFromTo(from, to);
        }
        printer.setPageOrder(order);
        report::PrintReport(printer, report);
    };
    const auto rowOf = [&](std::size_t page) { return QString::fromStdString(TextOfFirstRow(report, page)); };

    print(0, 0, QPrinter::FirstPageFirst);
    EXPECT_EQ(report_test::PdfPageCount(folder / "printed.pdf"), static_cast<int>(report.PageCount()));

    // Printer pages are 1-based and rowOf takes 0-based indexes. Printing pages 2 to 3 must give
    // report pages 1 and 2, and nothing from page 0.
    print(2, 3, QPrinter::FirstPageFirst);
    ASSERT_EQ(report_test::PdfPageCount(folder / "printed.pdf"), 2);
    EXPECT_TRUE(PdfText(folder / "printed.pdf", 1).contains(rowOf(1)));
    EXPECT_TRUE(PdfText(folder / "printed.pdf", 2).contains(rowOf(2)));
    EXPECT_FALSE(PdfText(folder / "printed.pdf").contains(rowOf(0)));

    print(2, 3, QPrinter::LastPageFirst);
    // With LastPageFirst the first printed page is report page 2, the end of the range.
    EXPECT_TRUE(PdfText(folder / "printed.pdf", 1).contains(rowOf(2)));

    QPrinter stopped(QPrinter::HighResolution);
    stopped.setOutputFormat(QPrinter::PdfFormat);
    stopped.setOutputFileName(QString::fromStdString((folder / "stopped.pdf").string()));
    // The callback refuses once done reaches 1, so PrintReport throws Cancelled after the first
    // page.
    EXPECT_THROW(report::PrintReport(stopped, report, [](std::size_t done, std::size_t) { return done < 1; }),
                 report::Cancelled);

    std::filesystem::remove(folder / "printed.pdf");
    // The earlier output is removed first, so the last check shows that a range starting past the
    // last page creates no file, besides throwing ReportError.
    const int past = static_cast<int>(report.PageCount()) + 1;
    EXPECT_THROW(print(past, past + 1, QPrinter::FirstPageFirst), report::ReportError);
    EXPECT_FALSE(std::filesystem::exists(folder / "printed.pdf"));
}

}  // namespace
