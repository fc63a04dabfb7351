// How the client looks on the desktop it runs on: the dark colour scheme (fixed colours follow the
// palette, pictures of both windows for the README), high-density screens, and the help pages it
// finds and which cover every window.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QStyle>
#include <QTest>
#include <QToolBar>

#include "tests/ui/account_test_support.hpp"
#include "tests/ui/client_fixture.hpp"
#include "ui/common/Artwork.hpp"
#include "ui/common/InstallLayout.hpp"
#include "ui/common/Theme.hpp"
#include "ui/main/Mainformf.hpp"
#include "ui/vouchers/DatePicker.hpp"
#include "ui/vouchers/Jvformf.hpp"
#include "ui/vouchers/VoucherGrid.hpp"

namespace {

using test_support::ChartAccount;
using test_support::ClientFixture;
using test_support::ScriptedReply;

// Uses the folder named by QUILLMARK_SCREENSHOT_DIR, or the working folder when it is unset.
// mkpath also creates any missing parent folders, so the later save calls do not fail on a folder
// that does not exist yet.
QString ScreenshotDir() {
    const QString dir = qEnvironmentVariable("QUILLMARK_SCREENSHOT_DIR", QDir::currentPath());
    QDir().mkpath(dir);
    return dir;
}

// A dark scheme as a desktop's dark theme gives it.
QPalette DarkPalette() {
    // Sets every role so nothing falls back to the style's light defaults. The first test asserts
    // that ui::theme::IsDark accepts this palette before it checks any tinted colour.
    QPalette p;
    const QColor text(232, 232, 232);
    p.setColor(QPalette::Window, QColor(46, 47, 51));
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, QColor(30, 31, 34));
    p.setColor(QPalette::AlternateBase, QColor(40, 41, 45));
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, QColor(56, 57, 62));
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, Qt::white);
    p.setColor(QPalette::Highlight, QColor(52, 120, 200));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::ToolTipBase, QColor(56, 57, 62));
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, QColor(150, 150, 150));
    p.setColor(QPalette::Link, QColor(110, 170, 255));
    p.setColor(QPalette::Light, QColor(80, 81, 86));
    p.setColor(QPalette::Midlight, QColor(66, 67, 72));
    p.setColor(QPalette::Mid, QColor(40, 41, 45));
    p.setColor(QPalette::Dark, QColor(24, 25, 28));
    p.setColor(QPalette::Shadow, Qt::black);
    // The setColor calls above without a group set all colour groups. This loop then replaces only
    // the Disabled group of the three text roles with grey, so disabled controls look different
    // from active ones.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        p.setColor(QPalette::Disabled, role, QColor(128, 128, 128));
    }
    return p;
}

// Sets a palette for one test and puts the application's own back afterwards.
class SchemeScope {
public:
    // Copies the current application palette before replacing it. The destructor restores that
    // copy, so a failing ASSERT that returns early still leaves the following tests in the palette
    // they started with. Copying is deleted so the restore happens exactly once.
    explicit SchemeScope(const QPalette& palette) : saved_(QApplication::palette()) { QApplication::setPalette(palette); }
    ~SchemeScope() { QApplication::setPalette(saved_); }
    SchemeScope(const SchemeScope&) = delete;
    SchemeScope& operator=(const SchemeScope&) = delete;

private:
    QPalette saved_;
};

// The colour of `widget`'s background as its window draws it: near its lower left corner, inside
// any frame and away from its text.
QColor Background(QWidget& window, const QWidget& widget) {
    // Grabs the whole window rather than the widget, so the colour is what is actually painted,
    // including any parent's background. The point 4 px in from the left and bottom edges is
    // mapped into window coordinates and then multiplied by the image's pixel ratio, because grab
    // returns physical pixels. At ratio 2, window point (4, 20) is read at (8, 40).
    const QImage image = window.grab().toImage();
    const QPoint at = widget.mapTo(&window, QPoint(4, widget.height() - 4)) * image.devicePixelRatio();
    return image.pixelColor(at);
}

// The lightness of the ink of an icon: the mean over its visible pixels.
int InkLightness(const QIcon& icon) {
    // Renders at 32x32 with ratio 1 so the result does not depend on screen density. Pixels with
    // alpha under 200 (the transparent background and soft edges) are skipped, so only solid ink
    // is averaged. Returns -1 when no pixel qualifies.
    const QImage image = icon.pixmap(QSize(32, 32), 1.0).toImage().convertToFormat(QImage::Format_ARGB32);
    long long sum = 0, count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.alpha() < 200) continue;
            sum += c.lightness();
            ++count;
        }
    }
    return count ? static_cast<int>(sum / count) : -1;
}

// A chart reply with four accounts, including the codes 1-2 and 4 that the voucher lines below
// write. It is queued before the voucher window is created.
const std::string kChart =
    "<GetChartOfAccounts><isSuccess>1</isSuccess><Accounts>" + ChartAccount(1, 0, "1", "Assets") +
    ChartAccount(2, 1, "1-2", "Accounts receivable") + ChartAccount(3, 0, "4", "Income", "Income") +
    ChartAccount(4, 0, "5", "Expenses", "Expense") + "</Accounts></GetChartOfAccounts>";

TEST_F(ClientFixture, TheDarkSchemeTurnsTheFixedColoursDarkAndBackWithThePalette) {
    SchemeScope dark(DarkPalette());
    // Stops at once if the palette is not seen as dark, since every tint checked below depends on
    // that.
    ASSERT_TRUE(ui::theme::IsDark(QApplication::palette()));

    ui::TForm2 main(context_);
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    const auto* band = main.findChild<QWidget*>("Panel1");
    const auto* content = main.findChild<QWidget*>("Content");
    ASSERT_TRUE(band && content);
    EXPECT_EQ(Background(main, *band), ui::theme::Colour(ui::theme::Tint::Band));
    // Reads a pixel 300 px in and 4 px above the bottom of the content area. A lightness under 60
    // means the area was repainted dark rather than keeping a fixed light colour.
    EXPECT_LT(main.grab().toImage().pixelColor(content->mapTo(&main, QPoint(300, content->height() - 4))).lightness(), 60);
    ASSERT_TRUE(main.grab().toImage().save(QDir(ScreenshotDir()).filePath("main-window-dark.png")));

    server_.Enqueue(ScriptedReply::Xml(kChart));
    ui::TForm15 voucher(context_, nullptr);
    voucher.findChild<ui::DatePicker*>("DateTimePicker1")->setDate(QDate(2026, 3, 5));
    voucher.findChild<QLineEdit*>("description_txt")->setText("Invoice 1042, Northwind Stores");
    // Writes two balancing lines: 1250.00 debit on 1-2 and 1250.00 credit on 4. AppendLine after
    // each write adds the row the next write fills. Row 0 is left as it is; its first cell is
    // checked below for the Mint tint.
    voucher.Grid()->WriteLine(1, {"1-2", "Accounts receivable", "Northwind Stores", "1250.00", ""});
    voucher.Grid()->AppendLine();
    voucher.Grid()->WriteLine(2, {"4", "Income", "Sales of March", "", "1250.00"});
    voucher.Grid()->AppendLine();
    // Recomputes the totals before showing the window, so totaldebit holds the sum when its
    // background is sampled and the picture is taken.
    voucher.RecalcTotals();
    voucher.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&voucher));
    auto* total = voucher.findChild<QLineEdit*>("totaldebit");
    ASSERT_NE(total, nullptr);
    EXPECT_EQ(Background(voucher, *total), ui::theme::Colour(ui::theme::Tint::Cream));
    // Requires the Cream tint itself to be dark under this palette, not just equal to what is
    // drawn.
    EXPECT_LT(ui::theme::Colour(ui::theme::Tint::Cream).lightness(), 60);
    const QTableWidgetItem* fixed = voucher.Grid()->item(0, 0);
    ASSERT_NE(fixed, nullptr);
    EXPECT_EQ(fixed->background().color(), ui::theme::Colour(ui::theme::Tint::Mint));
    // Drawn icons take light ink on the dark bars (the "..." of a box is ink alone).
    EXPECT_GT(InkLightness(ui::artwork::EllipsisIcon()), 170);
    // Every title of the grid shows whole in its column.
    const QHeaderView* titles = voucher.Grid()->horizontalHeader();
    // Starts at column 1, so column 0's title is not measured. Each title's text width plus the
    // header margin on both sides must fit its section. For example, a title 80 px wide with a 4
    // px margin needs a section of at least 88 px.
    for (int column = 1; column < voucher.Grid()->columnCount(); ++column) {
        const QString title = voucher.Grid()->horizontalHeaderItem(column)->text();
        const int margins = 2 * titles->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, titles);
        EXPECT_LE(QFontMetrics(titles->font()).horizontalAdvance(title) + margins, titles->sectionSize(column))
            << title.toStdString();
    }
    ASSERT_TRUE(voucher.grab().toImage().save(QDir(ScreenshotDir()).filePath("voucher-window-dark.png")));

    // Back to the light scheme while both windows are open: they follow.
    QApplication::setPalette(QPalette(QColor(239, 239, 239), QColor(255, 255, 255)));
    QApplication::processEvents();
    ASSERT_FALSE(ui::theme::IsDark(QApplication::palette()));
    EXPECT_EQ(Background(voucher, *total), QColor(255, 251, 240));
    EXPECT_EQ(fixed->background().color(), QColor(192, 220, 192));
    EXPECT_EQ(Background(main, *band), QColor(0, 0, 160));
    // Under the light palette the ellipsis ink must be dark (below 90), the reverse of the check
    // above 170 in the dark scheme.
    EXPECT_LT(InkLightness(ui::artwork::EllipsisIcon()), 90);
}

// Run by its own test with QT_SCALE_FACTOR=2; skipped where the screens are of normal density.
TEST_F(ClientFixture, HighDensityPicturesAndIconsAreDrawnAtTheScreensPixelRatio) {
    // Skips unless the scale factor is exactly 2, because every expected size below assumes
    // doubling.
    if (qEnvironmentVariable("QT_SCALE_FACTOR") != "2") GTEST_SKIP() << "runs with QT_SCALE_FACTOR=2";
    ASSERT_EQ(qApp->devicePixelRatio(), 2.0);
    ui::TForm2 main(context_);
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    int pictures = 0;
    // Counts each label that shows a picture and requires it to carry ratio 2. This means it was
    // made with doubled pixels rather than stretched when painted.
    for (const auto* label : main.findChildren<QLabel*>()) {
        const QPixmap picture = label->pixmap();
        if (picture.isNull()) continue;
        ++pictures;
        EXPECT_EQ(picture.devicePixelRatio(), 2.0) << label->objectName().toStdString();
    }
    // Requires at least four pictures, so a window whose labels lost their pictures cannot pass
    // with no checks run.
    EXPECT_GE(pictures, 4);  // three shortcuts and the ledger page (and the login window's padlock)
    for (const auto* action : main.findChild<QToolBar*>("ToolBar1")->actions()) {
        if (action->icon().isNull()) continue;
        // Drawn at the doubled size, not enlarged from a smaller picture: the same pixels as the
        // icon asked for at that size outright.
        const QPixmap doubled = action->icon().pixmap(QSize(64, 64), 2.0);
        EXPECT_EQ(doubled.size(), QSize(128, 128)) << action->objectName().toStdString();
        EXPECT_EQ(doubled.toImage().convertToFormat(QImage::Format_ARGB32),
                  action->icon().pixmap(QSize(128, 128), 1.0).toImage().convertToFormat(QImage::Format_ARGB32))
            << action->objectName().toStdString();
    }
    const QImage grabbed = main.grab().toImage();
    // grab returns physical pixels, so a window 400 px wide must give an image 800 px wide.
    EXPECT_EQ(grabbed.width(), 2 * main.width());
}

// Builds the folder layout step by step in a scratch folder. With only usr/bin present, no help
// folder is found (empty string). Adding usr/share/quillmark/help makes that folder the result.
// Adding usr/bin/help then takes precedence. HelpFolderCandidates for opt names opt/help and
// share/quillmark/help under opt's parent, joined by " or ".
TEST(HelpPages, AreFoundBesideABuildAndUnderAnInstallation) {
    test_support::ScratchDirectory scratch;
    const QDir root(QString::fromStdString(scratch.Path().string()));
    // Each page is an empty index.html. The ASSERT inside this void lambda returns only from the
    // lambda, so a failed open is reported but the test goes on.
    const auto page = [&](const QString& folder) {
        root.mkpath(folder);
        QFile file(root.filePath(folder + "/index.html"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    };
    root.mkpath("usr/bin");
    EXPECT_EQ(ui::HelpFolder(root.filePath("usr/bin")), QString());
    page("usr/share/quillmark/help");
    EXPECT_EQ(ui::HelpFolder(root.filePath("usr/bin")), root.filePath("usr/share/quillmark/help"));
    page("usr/bin/help");  // beside the program comes first
    EXPECT_EQ(ui::HelpFolder(root.filePath("usr/bin")), root.filePath("usr/bin/help"));
    EXPECT_EQ(ui::HelpFolderCandidates(root.filePath("opt")),
              root.filePath("opt/help") + " or " + root.filePath("share/quillmark/help"));
}

// Returns an empty string when the file cannot be opened. Callers therefore treat an empty result
// as missing, and an existing empty file counts as missing too.
QString ReadSource(const QString& path) {
    QFile file(QStringLiteral(QUILLMARK_SOURCE_DIR "/") + path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

TEST(HelpPages, EveryWindowHasASectionAndEveryLinkLeadsSomewhere) {
    const QString windows = ReadSource("help/windows.html");
    ASSERT_FALSE(windows.isEmpty());
    QStringList documented;
    const QRegularExpression section(QStringLiteral("data-windows=\"([^\"]*)\""));
    // Each data-windows value may list several window class names separated by single spaces; all
    // of them count as documented.
    for (auto it = section.globalMatch(windows); it.hasNext();) documented << it.next().captured(1).split(' ');
    QStringList missing;
    // Finds every TForm-numbered class declared in headers under ui. Classes whose base is QObject
    // are skipped, so only windows must appear in the help.
    const QRegularExpression window(QStringLiteral("class (TForm[0-9]+) : public (\\w+)"));
    QDirIterator headers(QStringLiteral(QUILLMARK_SOURCE_DIR "/ui"), {"*.hpp"}, QDir::Files, QDirIterator::Subdirectories);
    int found = 0;
    while (headers.hasNext()) {
        QFile file(headers.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        for (auto it = window.globalMatch(QString::fromUtf8(file.readAll())); it.hasNext();) {
            const auto match = it.next();
            if (match.captured(2) == "QObject") continue;  // the report container is no window
            ++found;
            if (!documented.contains(match.captured(1))) missing << match.captured(1);
        }
    }
    // A floor of 20 classes keeps a broken scan, for example a wrong source folder, from passing
    // by finding nothing.
    EXPECT_GE(found, 20);
    EXPECT_EQ(missing, QStringList{}) << "windows without a section in help/windows.html";

    // Captures an optional page name and an optional #anchor, both limited to lowercase letters
    // and hyphens. Other hrefs, such as external links, do not match and are not checked.
    const QRegularExpression link(QStringLiteral("href=\"([a-z-]+\\.html)?(#([a-z-]+))?\""));
    QDirIterator pages(QStringLiteral(QUILLMARK_SOURCE_DIR "/help"), {"*.html"}, QDir::Files);
    while (pages.hasNext()) {
        const QString path = pages.next();
        const QString name = QFileInfo(path).fileName();
        const QString text = ReadSource("help/" + name);
        for (auto it = link.globalMatch(text); it.hasNext();) {
            const auto match = it.next();
            // A link with no page name points at its own page. For example, href="#login" in
            // windows.html checks that windows.html contains id="login".
            const QString target = match.captured(1).isEmpty() ? name : match.captured(1);
            const QString targetText = ReadSource("help/" + target);
            EXPECT_FALSE(targetText.isEmpty()) << name.toStdString() << " links to " << target.toStdString();
            if (!match.captured(3).isEmpty()) {
                EXPECT_TRUE(targetText.contains("id=\"" + match.captured(3) + "\""))
                    << name.toStdString() << " links to " << match.captured(0).toStdString();
            }
        }
    }
}

}  // namespace
