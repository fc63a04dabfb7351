// Pictures of a trial balance and a ledger page as the preview draws them and as a PDF viewer
// shows the exported file, for looking at by eye (QUILLMARK_SCREENSHOT_DIR keeps them, with the
// PDF and HTML files); the test checks that both pictures agree on where the page's ink is.
#include <gtest/gtest.h>

#include <QDir>

#include "report/HtmlExport.hpp"
#include "report/PagePainter.hpp"
#include "report/PdfExport.hpp"
#include "tests/report/paint_fixture.hpp"
#include "tests/report/report_fixture.hpp"

namespace {

using report::ReportId;

TEST(ReviewPictures, PreviewAndPdfPutTheInkInTheSamePlaces) {
    report_test::TempFolder scratch;
    const QString keep = qEnvironmentVariable("QUILLMARK_SCREENSHOT_DIR");
    const std::filesystem::path out = keep.isEmpty() ? scratch.Path() : std::filesystem::path(keep.toStdString());
    std::filesystem::create_directories(out);

    auto options = report_test::FixtureOptions();
    options.heading.companyName = report_test::kUrduCompany;
    const struct {
        const char* name;
        report::ProducedReport report;
    } cases[] = {
        {"trial-balance", report_test::ProduceFromRows(ReportId::TrialBalance, report_test::TrialBalanceRows(), options)},
        {"account-ledger", report_test::ProduceFromRows(ReportId::AccountLedger, report_test::LedgerRows(60), options)},
    };
    constexpr int kDpi = 80;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto pdf = out / (std::string(c.name) + ".pdf");
        report::WritePdf(c.report, pdf);
        report::WriteHtml(c.report, out / (std::string(c.name) + ".html"));
        const auto stem = (out / (std::string(c.name) + "-pdf")).string();
        report_test::RunTool(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QString::number(kDpi),
                                                          QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                                                          QStringLiteral("1"), QStringLiteral("-singlefile"),
                                                          QString::fromStdString(pdf.string()), QString::fromStdString(stem)});
        const QImage viewed(QString::fromStdString(stem + ".png"));
        const QImage preview = report::PageImage(c.report, 0, kDpi / 96.0);
        ASSERT_TRUE(preview.save(QString::fromStdString((out / (std::string(c.name) + "-preview.png")).string())));
        ASSERT_FALSE(viewed.isNull());
        ASSERT_EQ(viewed.size(), preview.size());
        const QRect inPdf = report_test::DarkBounds(viewed, viewed.rect());
        const QRect inPreview = report_test::DarkBounds(preview, preview.rect());
        ASSERT_FALSE(inPreview.isEmpty());
        EXPECT_NEAR(inPdf.left(), inPreview.left(), 2);
        EXPECT_NEAR(inPdf.top(), inPreview.top(), 2);
        EXPECT_NEAR(inPdf.right(), inPreview.right(), 2);
        EXPECT_NEAR(inPdf.bottom(), inPreview.bottom(), 2);
        // Row by row, ink in one is ink in the other within a pixel (text and rules line up; the
        // two rasterizers may shade an edge row differently).
        const auto inked = [](const QImage& image, int y) {
            return report_test::DarkPixels(image, QRect(0, y - 1, image.width(), 3)) > 0;
        };
        int rowsDiffering = 0;
        for (int y = 0; y < preview.height(); ++y) {
            const bool a = report_test::DarkPixels(viewed, QRect(0, y, viewed.width(), 1)) > 0;
            const bool b = report_test::DarkPixels(preview, QRect(0, y, preview.width(), 1)) > 0;
            rowsDiffering += (a && !inked(preview, y)) || (b && !inked(viewed, y)) ? 1 : 0;
        }
        EXPECT_LE(rowsDiffering, 2);
    }
}

}  // namespace
