/*
 * Tests the report fonts and the page painter. They check that each layout font code resolves to a
 * family with the same metrics at screen and printer resolution, that Urdu text is shaped in Noto
 * Naskh Arabic with joined letter forms, and that painted text stays inside its item's box at any
 * scale or target. Pixel checks take item geometry in page units (96 per inch, 816 wide). They
 * scale it into bands of the rendered image and count dark pixels with the paint fixture's
 * DarkBounds and DarkPixels.
 */
#include <gtest/gtest.h>

#include <QFontInfo>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPainter>
#include <QRawFont>
#include <QTextLayout>

#include "report/PagePainter.hpp"
#include "report/ReportFonts.hpp"
#include "tests/report/paint_fixture.hpp"
#include "tests/report/report_fixture.hpp"

namespace {

using report::FontCode;
using report::ReportId;
using report_test::DarkBounds;
using report_test::DarkPixels;

// Only page 0 is searched, and the first text item whose text equals the argument wins. When
// nothing matches the runtime_error fails the calling test.
const report::Item& ItemShowing(const report::ProducedReport& report, std::string_view text) {
    for (const auto& item : report.PageItems(0)) {
        if (item.kind == report::ItemKind::Text && report.Text(item) == text) return item;
    }
    throw std::runtime_error("no item shows " + std::string(text));
}

// An item's row band on an image drawn at `scale`, a little inside the line so neighbours above
// and below do not count.
QRect Band(const report::Item& item, double scale, double left, double right) {
    // The band runs from y+2 to y+h-2 page units, scaled. For example y=100, h=14 at scale 2 gives
    // image rows 204 to 224. left and right are page units too, and toAlignedRect rounds outward
    // to whole pixels.
    return QRectF(QPointF(left * scale, (item.y + 2) * scale), QPointF(right * scale, (item.y + item.h - 2) * scale))
        .toAlignedRect();
}

TEST(ReportFonts, LayoutFamiliesMapToTheirMetricTwinsAtEveryResolution) {
    // The returned list names fonts that failed to load, so empty means all loaded. It is called a
    // second time only for the message, so loading must be repeatable.
    EXPECT_TRUE(report::LoadReportFonts().isEmpty()) << report::LoadReportFonts().join(", ").toStdString();
    QImage screen(10, 10, QImage::Format_RGB32);
    QImage print(10, 10, QImage::Format_RGB32);
    // 1200 dots per inch divided by 0.0254 metres per inch is about 47244 dots per metre.
    print.setDotsPerMeterX(47244);  // 1200 dots per inch
    print.setDotsPerMeterY(47244);
    struct Case {
        FontCode code;
        const char* family;
        bool bold;
    };
    for (const auto& c : {Case{FontCode::A10, "Liberation Sans", false}, Case{FontCode::T9, "Liberation Serif", false},
                          Case{FontCode::T14b, "Liberation Serif", true}}) {
        SCOPED_TRACE(c.family);
        const QFont font = report::ReportFont(c.code);
        EXPECT_EQ(QFontInfo(font).family().toStdString(), c.family);
        EXPECT_EQ(QFontInfo(font).bold(), c.bold);
        // Points at 96 page units per inch, in font units.
        const double em = report::StyleOf(c.code).points * 96.0 / 72.0 * report::kFontUnitsPerPageUnit;
        EXPECT_EQ(QFontInfo(font).pixelSize(), em);
        // A text measures the same on a screen and on a 1200 dpi device.
        const QString sample = QStringLiteral("Accounts receivable - Al-Noor Textiles 12345678.90");
        const double onScreen = QFontMetricsF(font, &screen).horizontalAdvance(sample);
        // The allowed difference is 0.1% of the on-screen width.
        EXPECT_NEAR(onScreen, QFontMetricsF(font, &print).horizontalAdvance(sample), onScreen * 0.001);
    }
}

TEST(ReportFonts, UrduIsShapedInANaskhFontWithEveryLetter) {
    const QFont font = report::ReportFont(FontCode::T14b);
    struct Glyphs {
        QStringList families;
        std::vector<quint32> indexes;
    };
    const auto glyphsOf = [&](const QString& text) {
        // One unbroken line is laid out, then each glyph run's font family and every glyph index
        // are collected in order.
        QTextLayout layout(text, font);
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        Glyphs glyphs;
        for (const auto& run : layout.glyphRuns()) {
            glyphs.families << run.rawFont().familyName();
            for (const auto glyph : run.glyphIndexes()) glyphs.indexes.push_back(glyph);
        }
        return glyphs;
    };
    const QString company = QString::fromUtf8(report_test::kUrduCompany);
    // Each word separately must come out in one run of Noto Naskh Arabic and no fallback family.
    for (const auto& word : company.split(' ')) {
        EXPECT_EQ(glyphsOf(word).families, QStringList{QStringLiteral("Noto Naskh Arabic")});
    }
    const auto shaped = glyphsOf(company).indexes;
    ASSERT_FALSE(shaped.empty());
    // Glyph index 0 is a font's missing-glyph, so any zero means a letter the font cannot show.
    for (const auto glyph : shaped) EXPECT_NE(glyph, 0u) << "a letter without a glyph";
    // Joined letters take their initial, medial and final forms: the name does not look like its
    // letters set one by one.
    std::vector<quint32> isolated;
    for (const QChar letter : company) {
        for (const auto glyph : glyphsOf(QString(letter)).indexes) isolated.push_back(glyph);
    }
    std::sort(isolated.begin(), isolated.end());
    auto sortedShaped = shaped;
    std::sort(sortedShaped.begin(), sortedShaped.end());
    // Sorting both makes the comparison ignore order, so it only fails when shaping produced
    // exactly the glyphs of the letters set alone.
    EXPECT_NE(sortedShaped, isolated);
}

TEST(PagePainter, TextsLandInTheirBoxesAndClippedOnesStopAtTheEdge) {
    // Ninety W's are wider than the name column, so the item must carry kClip.
    const std::string longName(90, 'W');
    const auto report = report_test::ProduceFromRows(
        ReportId::TrialBalance, {{{"acccode", "1-1"}, {"accname", longName}, {"opendb", "0"}, {"opencr", "0"},
                                  {"cdebit", "0"}, {"ccredit", "0"}, {"totaldebit", "1500.75"}, {"totalcredit", "0"}}});
    const auto& name = ItemShowing(report, longName);
    const auto& amount = ItemShowing(report, "1500.75");
    ASSERT_TRUE(name.flags & report::kClip);
    ASSERT_TRUE(amount.flags & report::kAlignRight);

    for (const double scale : {1.0, 2.0}) {
        SCOPED_TRACE("scale " + std::to_string(scale));
        const QImage page = report::PageImage(report, 0, scale);
        ASSERT_EQ(page.width(), static_cast<int>(816 * scale));
        // The right-aligned amount ends at its right edge, not past it.
        const QRect drawn = DarkBounds(page, Band(amount, scale, amount.x - amount.w, amount.x + 30));
        ASSERT_FALSE(drawn.isEmpty());
        EXPECT_NEAR(drawn.right() / scale, amount.x, 2.0);
        EXPECT_GT(drawn.left() / scale, amount.x - amount.w);
        // The long name fills its box up to the edge and nothing beyond it.
        EXPECT_GT(DarkPixels(page, Band(name, scale, name.x + name.w - 20, name.x + name.w)), 0);
        // From one unit past the name's box to one unit before the amount's box must stay blank,
        // proving the clip holds at both scales.
        EXPECT_EQ(DarkPixels(page, Band(name, scale, name.x + name.w + 1, amount.x - amount.w - 1)), 0);
    }
}

TEST(PagePainter, TextOfAutoWidthStopsBeforeTheNextColumn) {
    const std::string description = "Paid to Al-Noor Textiles against invoice 4471 for cotton yarn, freight included";
    const auto report = report_test::ProduceFromRows(
        ReportId::AccountLedger, {{{"voucherno_", "DV-7"}, {"voucherdate", "1/5/2026"}, {"description", description},
                                   {"debit", "0"}, {"credit", "25"}}});
    const auto& text = ItemShowing(report, description);
    // The first item showing "0" is taken as the debit amount; the credit is "25".
    const auto& debit = ItemShowing(report, "0");
    // A width of 0 marks auto-width text, which the painter stops before the next column.
    ASSERT_EQ(text.w, 0) << "the layout gives the description no width of its own";
    const QImage page = report::PageImage(report, 0, 2.0);
    EXPECT_GT(DarkPixels(page, Band(text, 2.0, text.x, text.x + 100)), 0);
    // The debit column's box holds only its amount.
    EXPECT_EQ(DarkPixels(page, Band(debit, 2.0, debit.x - debit.w, debit.x - 10)), 0);
    EXPECT_GT(DarkPixels(page, Band(debit, 2.0, debit.x - 10, debit.x)), 0);
}

TEST(PagePainter, DrawsIntoAnyTargetScaledEvenly) {
    const auto report = report_test::ProduceFromRows(ReportId::TrialBalance, report_test::TrialBalanceRows());
    const QImage reference = report::PageImage(report, 0, 1.0);
    const QRect all = DarkBounds(reference, reference.rect());
    ASSERT_FALSE(all.isEmpty());
    // A target wider than the sheet's proportions: the page fits its height and keeps its shape.
    QImage wide(1200, 528, QImage::Format_RGB32);
    wide.fill(Qt::white);
    {
        QPainter painter(&wide);
        painter.translate(100, 0);
        report::DrawPage(painter, report, 0, QRectF(0, 0, 1000, 528));
    }
    const QRect half = DarkBounds(wide, wide.rect());
    EXPECT_NEAR(half.left(), 100 + all.left() / 2.0, 2.0);
    EXPECT_NEAR(half.right(), 100 + all.right() / 2.0, 2.0);
    EXPECT_NEAR(half.bottom(), all.bottom() / 2.0, 2.0);
    // A page that is not there draws nothing.
    QImage empty(100, 100, QImage::Format_RGB32);
    empty.fill(Qt::white);
    QPainter painter(&empty);
    // Index PageCount is one past the last page.
    report::DrawPage(painter, report, report.PageCount(), QRectF(0, 0, 100, 100));
    EXPECT_EQ(DarkPixels(empty, empty.rect()), 0);
}

}  // namespace
