/*
 * Draws every picture and icon the program shows from code, on a 32 x 32 grid or at fixed logical
 * sizes. Outlines and page fills come from inks chosen by whether the application palette is dark,
 * unless an InkScope holds others. Fixed pictures such as the splash, login, decoration and
 * shortcut pictures and the application icon are rendered once into pixmaps. Tool and state icons
 * instead wrap a paint function in PaintedIconEngine, which redraws for each requested size, mode
 * and light or dark inks and caches the results. Shared helpers draw the book, coin, arrow,
 * person, sheet and folder shapes that several pictures combine.
 */
#include "ui/common/Artwork.hpp"

#include <map>
#include <tuple>

#include <QApplication>
#include <QIconEngine>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QStyle>
#include <QStyleOption>

#include "ui/common/Theme.hpp"

namespace ui::artwork {
namespace {

// Fixed colours used whichever palette is active; outlines and page fills take Ink() and Paper()
// instead, so they change with it.
const QColor kGreen(40, 140, 80);
const QColor kRed(190, 50, 50);
const QColor kGold(220, 170, 40);
const QColor kBlue(0, 0, 160);

// A pairing of outline colour and page fill; CurrentInks picks one pair at a time.
struct Inks {
    QColor ink;
    QColor paper;
};

const Inks kLightInks{QColor(30, 48, 96), QColor(250, 248, 240)};
// Light lines on darker paper: dark ink would vanish on a dark tool bar.
const Inks kDarkInks{QColor(200, 212, 240), QColor(62, 66, 80)};

// The inks pictures are drawn with: those of the application's palette, except while an
// InkScope holds others (the application icon keeps its light look on every desktop).
const Inks* heldInks = nullptr;

// Points heldInks at the given inks for its own lifetime and restores the previous pointer on
// destruction, so scopes nest: an inner scope ends by handing back the outer scope's inks, not the
// palette's. It cannot be copied, so each scope restores exactly once.
class InkScope {
public:
    explicit InkScope(const Inks& inks) : previous_(heldInks) { heldInks = &inks; }
    ~InkScope() { heldInks = previous_; }
    InkScope(const InkScope&) = delete;
    InkScope& operator=(const InkScope&) = delete;

private:
    const Inks* previous_;
};

// A held pair wins over the palette; otherwise theme::IsDark on the application palette decides.
// PaintedIconEngine compares the returned address with &kDarkInks, so this must return one of the
// objects by reference.
const Inks& CurrentInks() {
    if (heldInks) return *heldInks;
    return theme::IsDark(QApplication::palette()) ? kDarkInks : kLightInks;
}

}  // namespace

// Read at each drawing call, so a palette switch shows in the next picture drawn, not in pixmaps
// already made.
QColor Ink() { return CurrentInks().ink; }
QColor Paper() { return CurrentInks().paper; }

namespace {

// 1.0 when qApp is null.
qreal PixelRatio() { return qApp ? qApp->devicePixelRatio() : 1.0; }

// A picture of `width` x `height` logical pixels drawn at the highest pixel ratio of the screens,
// so that it stays sharp on high-density screens.
QPixmap Picture(int width, int height, const std::function<void(QPainter&)>& paint, QColor background = Qt::transparent) {
    // With a ratio of 1.5, a 40 x 40 picture gets a 60 x 60 pixmap whose device pixel ratio makes
    // it cover 40 x 40 logical pixels, so painting coordinates stay logical.
    const qreal ratio = PixelRatio();
    QPixmap pixmap(qRound(width * ratio), qRound(height * ratio));
    pixmap.setDevicePixelRatio(ratio);
    // The fill happens before the painter opens; transparent by default, so only what `paint`
    // draws shows.
    pixmap.fill(background);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    paint(p);
    return pixmap;
}

// Draws `paint`'s 32 x 32 grid into `size` device pixels.
QPixmap DrawIcon(const QSize& size, const std::function<void(QPainter&)>& paint) {
    QPixmap pixmap(size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // Maps the 32-unit grid onto the pixmap: a 48 x 48 request scales by 1.5, so grid point (16,
    // 16) lands on (24, 24). No pixel ratio is set here; the engine's paint sets one on the
    // result.
    p.scale(size.width() / 32.0, size.height() / 32.0);
    paint(p);
    return pixmap;
}

// An icon painted at whatever size and pixel ratio it is shown, with the inks of the palette of
// the moment: sharp on every screen, and following a switch between light and dark.
class PaintedIconEngine : public QIconEngine {
public:
    explicit PaintedIconEngine(std::function<void(QPainter&)> paint) : paint_(std::move(paint)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        // A painter without a device is treated as ratio 1.
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatio() : 1.0;
        // Asks for device pixels: a 16 x 16 rect on a device with ratio 2 gets a 32 x 32 pixmap,
        // which is then marked with ratio 2 so it covers the rect at its logical size.
        QPixmap shown = pixmap(rect.size() * ratio, mode, state);
        shown.setDevicePixelRatio(ratio);
        painter->drawPixmap(rect.topLeft(), shown);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State) override {
        // Identity with kDarkInks, not the palette, decides the key, so under a light InkScope a
        // dark desktop still gets the light drawing.
        const bool dark = &CurrentInks() == &kDarkInks;
        // State is left out of the key because paint_ never looks at it; On and Off share one
        // pixmap.
        const auto key = std::make_tuple(size.width(), size.height(), static_cast<int>(mode), dark);
        if (const auto it = drawn_.find(key); it != drawn_.end()) return it->second;
        QPixmap pixmap = DrawIcon(size, paint_);
        // Disabled pixmaps take the style's greyed version of the drawing, made with the current
        // palette; without an application object the plain drawing is kept.
        if (mode == QIcon::Disabled && qApp) {
            QStyleOption option;
            option.palette = QApplication::palette();
            pixmap = QApplication::style()->generatedIconPixmap(QIcon::Disabled, pixmap, &option);
        }
        // Bounds the cache: once it holds more than 64 pixmaps it is emptied before the new one
        // goes in, so it never exceeds 65 entries.
        if (drawn_.size() > 64) drawn_.clear();
        return drawn_[key] = pixmap;
    }

    // Any size can be drawn, so the requested size is reported back unchanged.
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }
    // Sizes offered to code that asks which exist; pixmap() is not limited to them.
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
        return {QSize(16, 16), QSize(24, 24), QSize(32, 32), QSize(48, 48), QSize(64, 64)};
    }
    // The copy shares only the paint function; its cache starts empty.
    QIconEngine* clone() const override { return new PaintedIconEngine(paint_); }
    QString key() const override { return QStringLiteral("QuillmarkPainted"); }

private:
    std::function<void(QPainter&)> paint_;
    std::map<std::tuple<int, int, int, bool>, QPixmap> drawn_;
};

// A rounded cover in `cover`, a paper page inset by 3, and four rule lines at y 11, 14, 17 and 20,
// all outlined in the current ink.
void Book(QPainter& p, QColor cover) {
    p.setPen(QPen(Ink(), 1.5));
    p.setBrush(cover);
    p.drawRoundedRect(QRectF(6, 4, 20, 24), 2, 2);
    p.setBrush(Paper());
    p.drawRect(QRectF(9, 7, 14, 18));
    p.setPen(QPen(Ink(), 1));
    for (int y = 11; y <= 21; y += 3) p.drawLine(QPointF(11, y), QPointF(21, y));
}

// A gold disc of radius 8 around `centre` with a dollar sign centred in its 16 x 16 bounding box.
void Coin(QPainter& p, QPointF centre) {
    p.setPen(QPen(Ink(), 1.5));
    p.setBrush(kGold);
    p.drawEllipse(centre, 8, 8);
    p.setFont(QFont(QStringLiteral("Liberation Sans"), 9, QFont::Bold));
    p.drawText(QRectF(centre.x() - 8, centre.y() - 8, 16, 16), Qt::AlignCenter, QStringLiteral("$"));
}

// Draws the shaft, then a filled head whose tip lies 3 units past `to` and whose 8-unit-wide base
// lies 3 units before it. For (19, 12) to (27, 4) the direction is about (0.71, -0.71), so the tip
// sits near (29.1, 1.9). It leaves the pen off; every caller draws it last.
void Arrow(QPainter& p, QPointF from, QPointF to, QColor colour) {
    p.setPen(QPen(colour, 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(from, to);
    const QPointF direction = (to - from) / std::hypot(to.x() - from.x(), to.y() - from.y());
    const QPointF normal(-direction.y(), direction.x());
    QPainterPath head;
    head.moveTo(to + direction * 3);
    head.lineTo(to - direction * 3 + normal * 4);
    head.lineTo(to - direction * 3 - normal * 4);
    head.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawPath(head);
}

// A head of radius 4 centred 6 above `at`, over a 12 x 10 rounded body starting 1 above `at`.
void Person(QPainter& p, QPointF at, QColor colour) {
    p.setPen(QPen(Ink(), 1.2));
    p.setBrush(colour);
    p.drawEllipse(at + QPointF(0, -6), 4, 4);
    p.drawRoundedRect(QRectF(at.x() - 6, at.y() - 1, 12, 10), 4, 4);
}

void PaintTool(QPainter& p, Tool tool) {
    switch (tool) {
        case Tool::Options: {
            p.setPen(QPen(Ink(), 1.5));
            p.setBrush(QColor(150, 160, 180));
            QPainterPath gear;
            // Eight teeth, one every 45 degrees; save and restore undo each translate and rotate,
            // so the rotations do not add up.
            for (int i = 0; i < 8; ++i) {
                p.save();
                p.translate(16, 16);
                p.rotate(i * 45);
                p.drawRect(QRectF(-2.5, -13, 5, 6));
                p.restore();
            }
            // The body disc covers the teeth's inner ends, and the paper disc makes the hole.
            p.drawEllipse(QPointF(16, 16), 9, 9);
            p.setBrush(Paper());
            p.drawEllipse(QPointF(16, 16), 3.5, 3.5);
            break;
        }
        case Tool::Users:
            Person(p, QPointF(11, 18), QColor(90, 130, 200));
            Person(p, QPointF(21, 20), QColor(120, 170, 120));
            break;
        case Tool::Security: {
            // Two straight edges and two curves meeting at the bottom point (16, 29), with a white
            // tick drawn over the filled outline.
            QPainterPath shield;
            shield.moveTo(16, 3);
            shield.lineTo(27, 8);
            shield.cubicTo(27, 19, 22, 25, 16, 29);
            shield.cubicTo(10, 25, 5, 19, 5, 8);
            shield.closeSubpath();
            p.setPen(QPen(Ink(), 1.5));
            p.setBrush(QColor(90, 130, 200));
            p.drawPath(shield);
            p.setPen(QPen(Qt::white, 2.5, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(11, 16), QPointF(15, 20));
            p.drawLine(QPointF(15, 20), QPointF(22, 11));
            break;
        }
        case Tool::Chart:
            p.setPen(QPen(Ink(), 1.5));
            p.drawLine(QPointF(9, 9), QPointF(9, 24));
            p.drawLine(QPointF(9, 16), QPointF(18, 16));
            p.drawLine(QPointF(9, 24), QPointF(18, 24));
            p.setBrush(kGold);
            p.drawRect(QRectF(5, 4, 9, 7));
            p.setBrush(QColor(120, 170, 220));
            p.drawRect(QRectF(17, 13, 10, 6));
            p.drawRect(QRectF(17, 21, 10, 6));
            break;
        // Debit and credit share the coin and differ in arrow colour and direction: the debit
        // arrow leaves the coin towards the top right, and the credit arrow points back in from
        // there.
        case Tool::Debit:
            Coin(p, QPointF(12, 18));
            Arrow(p, QPointF(19, 12), QPointF(27, 4), kRed);
            break;
        case Tool::Credit:
            Coin(p, QPointF(12, 18));
            Arrow(p, QPointF(28, 4), QPointF(21, 11), kGreen);
            break;
        case Tool::Journal:
            Book(p, QColor(120, 90, 160));
            break;
        case Tool::OpeningBalance:
            p.setPen(QPen(Ink(), 1.5));
            p.drawLine(QPointF(16, 5), QPointF(16, 27));
            p.drawLine(QPointF(6, 9), QPointF(26, 9));
            p.drawLine(QPointF(10, 27), QPointF(22, 27));
            p.setBrush(kGold);
            // Angles are in sixteenths of a degree: starting at 180 degrees and spanning 180 gives
            // the lower half of each ellipse.
            p.drawChord(QRectF(2, 10, 10, 8), 180 * 16, 180 * 16);
            p.drawChord(QRectF(20, 10, 10, 8), 180 * 16, 180 * 16);
            break;
        case Tool::Exit:
            p.setPen(QPen(Ink(), 1.5));
            p.setBrush(QColor(170, 120, 70));
            p.drawRect(QRectF(5, 4, 14, 24));
            Arrow(p, QPointF(14, 16), QPointF(27, 16), kRed);
            break;
    }
}

const char* ThemeName(Tool tool) {
    switch (tool) {
        case Tool::Options: return "preferences-system";
        case Tool::Users: return "system-users";
        case Tool::Security: return "security-high";
        case Tool::Chart: return "view-list-tree";
        case Tool::Debit: return "go-up";
        case Tool::Credit: return "go-down";
        case Tool::Journal: return "accessories-text-editor";
        case Tool::OpeningBalance: return "document-properties";
        case Tool::Exit: return "application-exit";
    }
    // Reached only for a value outside the listed cases.
    return "";
}

}  // namespace

QIcon ToolIcon(Tool tool) {
    // Built first so it serves as fromTheme's fallback when the desktop theme has no icon of that
    // name.
    const QIcon painted = PaintedIcon([tool](QPainter& p) { PaintTool(p, tool); });
    // The theme is used only for the tools whose meaning its generic icons carry well.
    if (tool == Tool::Exit || tool == Tool::Options || tool == Tool::Users) {
        return QIcon::fromTheme(QString::fromLatin1(ThemeName(tool)), painted);
    }
    return painted;
}

QPixmap ShortcutPicture(Tool tool) {
    return Picture(40, 40, [tool](QPainter& p) {
        // The 32 grid scaled by 1.25 fills the 40 x 40 picture.
        p.scale(40 / 32.0, 40 / 32.0);
        PaintTool(p, tool);
    });
}

QPixmap SplashPicture() {
    return Picture(305, 153, [](QPainter& p) {
        QLinearGradient sky(0, 0, 0, 153);
        sky.setColorAt(0, kBlue);
        sky.setColorAt(1, QColor(40, 80, 200));
        p.fillRect(QRectF(0, 0, 305, 153), sky);
        p.save();
        // The book is translated and tripled: its cover corners (6, 4) and (26, 28) land at (36,
        // 40) and (96, 112), left of the title that starts at x 120.
        p.translate(18, 28);
        p.scale(3, 3);
        InkScope light(kLightInks);  // the splash's book is the application icon's
        Book(p, kGold);
        // The InkScope lasts until the lambda ends, but nothing drawn after this uses Ink() or
        // Paper().
        p.restore();
        p.setPen(Qt::white);
        p.setFont(QFont(QStringLiteral("Liberation Serif"), 26, QFont::Bold));
        p.drawText(QRectF(120, 30, 180, 50), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Quillmark"));
        p.setFont(QFont(QStringLiteral("Liberation Sans"), 10));
        p.drawText(QRectF(122, 78, 180, 20), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("Double entry bookkeeping"));
        p.setPen(QPen(kGold, 2));
        p.drawLine(QPointF(122, 102), QPointF(290, 102));
    });
}

QPixmap LoginPicture() {
    // Uses the current inks with fixed gold, so it follows the palette at the moment it is made
    // but not later switches.
    return Picture(64, 96, [](QPainter& p) {
        p.setPen(QPen(Ink(), 2));
        p.setBrush(kGold);
        p.drawRoundedRect(QRectF(10, 40, 44, 36), 4, 4);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(Ink(), 5));
        p.drawArc(QRectF(18, 14, 28, 44), 0, 180 * 16);
        p.setPen(QPen(Ink(), 2));
        p.setBrush(Ink());
        p.drawEllipse(QPointF(32, 55), 4, 4);
        p.drawRect(QRectF(30, 56, 4, 10));
    });
}

QPixmap DecorationPicture(int width, int height) {
    const bool dark = theme::IsDark(QApplication::palette());
    // Areas outside the page take the palette's Base colour.
    const QColor background = QApplication::palette().color(QPalette::Base);
    // The lambda reads width, height and dark by reference while Picture runs it, before this
    // function returns.
    return Picture(width, height, [&](QPainter& p) {
        // A ledger page: ruled lines, a money column and a few figures.
        const QRectF page(12, 12, width - 24, height - 24);
        p.setPen(QPen(dark ? QColor(90, 96, 116) : QColor(200, 205, 220), 1));
        p.setBrush(Paper());
        p.drawRect(page);
        p.setPen(QPen(dark ? QColor(76, 84, 104) : QColor(215, 225, 240), 1));
        // Rules start 30 below the page top and repeat every 18 units until the bottom edge.
        for (qreal y = page.top() + 30; y < page.bottom(); y += 18) {
            p.drawLine(QPointF(page.left(), y), QPointF(page.right(), y));
        }
        p.setPen(QPen(dark ? QColor(150, 80, 80) : QColor(230, 150, 150), 1));
        // The column's margin line sits 70 units in from the page's right edge; figures are
        // right-aligned in a 60-unit box starting 4 units past it.
        p.drawLine(QPointF(page.right() - 70, page.top()), QPointF(page.right() - 70, page.bottom()));
        p.setPen(dark ? QColor(170, 180, 210) : QColor(120, 130, 160));
        p.setFont(QFont(QStringLiteral("Liberation Serif"), 9, QFont::Bold));
        p.drawText(QRectF(page.left() + 8, page.top() + 6, page.width(), 20), QStringLiteral("General Ledger"));
        p.setFont(QFont(QStringLiteral("Liberation Mono"), 8));
        const char* figures[] = {"1,250.00", "  310.50", "4,020.00", "  785.25", "2,000.00", "  129.99", "6,495.74"};
        // Figures fill 18-unit rows from 27 below the top until one would cross the bottom: for a
        // 150-high picture the page spans 12 to 138, so figures go at 39, 57, 75, 93 and 111, and
        // the loop stops at 129, showing five of the seven.
        qreal y = page.top() + 27;
        for (const char* figure : figures) {
            if (y + 18 > page.bottom()) break;
            p.drawText(QRectF(page.right() - 66, y, 60, 18), Qt::AlignRight | Qt::AlignVCenter,
                       QString::fromLatin1(figure));
            y += 18;
        }
    }, background);
}

QIcon ApplicationIcon() {
    // The same at every size and on every desktop: the desktop entry's icon (quillmark.svg).
    QIcon icon;
    // Held across the whole loop, so every size is drawn with the light inks; the icon stores
    // finished pixmaps, so later palette switches leave it unchanged.
    InkScope light(kLightInks);
    // Each size is drawn from the grid at its own pixel count rather than scaled from another
    // pixmap.
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        icon.addPixmap(DrawIcon(QSize(size, size), [](QPainter& p) {
            Book(p, kGold);
            // A quill laid over the book as a closed five-point outline filled with paper.
            QPainterPath quill;
            quill.moveTo(24.5, 2.5);
            quill.lineTo(29, 7);
            quill.lineTo(19, 19.5);
            quill.lineTo(16.5, 20.5);
            quill.lineTo(17.5, 18);
            quill.closeSubpath();
            p.setPen(QPen(Ink(), 1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.setBrush(Paper());
            p.drawPath(quill);
        }));
    }
    return icon;
}

namespace {

// A paper sheet with rule lines at y 9, 14 and 19.
void Sheet(QPainter& p) {
    p.setPen(QPen(Ink(), 1.5));
    p.setBrush(Paper());
    p.drawRect(QRectF(5, 3, 17, 23));
    p.setPen(QPen(Ink(), 1));
    for (int y = 9; y <= 19; y += 5) p.drawLine(QPointF(8, y), QPointF(19, y));
}

// The minus stroke is always drawn; `plus` adds the vertical stroke.
void BoxedSign(QPainter& p, bool plus) {
    p.setPen(QPen(Ink(), 1.5));
    p.setBrush(Paper());
    p.drawRect(QRectF(6, 6, 20, 20));
    p.setPen(QPen(Ink(), 2.5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(11, 16), QPointF(21, 16));
    if (plus) p.drawLine(QPointF(16, 11), QPointF(16, 21));
}

void PaintAccountTool(QPainter& p, AccountTool tool) {
    switch (tool) {
        case AccountTool::Create:
            Sheet(p);
            p.setPen(QPen(kGreen, 3.5, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(23, 18), QPointF(23, 29));
            p.drawLine(QPointF(17.5, 23.5), QPointF(28.5, 23.5));
            break;
        case AccountTool::Change:
            Sheet(p);
            p.setPen(QPen(Ink(), 1.2));
            p.setBrush(kGold);
            // A pencil rotated 45 degrees about (22, 20) with an ink tip; restore drops the
            // rotation.
            p.save();
            p.translate(22, 20);
            p.rotate(45);
            p.drawRect(QRectF(-2.5, -11, 5, 16));
            p.setBrush(Ink());
            p.drawPolygon(QPolygonF({QPointF(-2.5, 5), QPointF(2.5, 5), QPointF(0, 9)}));
            p.restore();
            break;
        case AccountTool::ExpandAll: BoxedSign(p, true); break;
        case AccountTool::CollapseAll: BoxedSign(p, false); break;
        case AccountTool::Save:
            p.setPen(QPen(Ink(), 1.5));
            p.setBrush(QColor(70, 100, 170));
            p.drawRoundedRect(QRectF(4, 4, 24, 24), 2, 2);
            p.setBrush(Paper());
            p.drawRect(QRectF(9, 4, 14, 9));
            p.setBrush(QColor(200, 205, 220));
            p.drawRect(QRectF(8, 18, 16, 10));
            break;
    }
}

// A back and a tab, then a gold front: a slanted quadrilateral when open, a rectangle over the
// back when closed.
void PaintFolder(QPainter& p, bool open) {
    p.setPen(QPen(Ink(), 1.2));
    p.setBrush(QColor(200, 150, 50));
    p.drawRect(QRectF(3, 8, 26, 19));
    p.drawRect(QRectF(3, 5, 10, 4));
    p.setBrush(kGold);
    if (open) {
        p.drawPolygon(QPolygonF({QPointF(7, 13), QPointF(31, 13), QPointF(27, 27), QPointF(3, 27)}));
    } else {
        p.drawRect(QRectF(3, 11, 26, 16));
    }
}

// Shorthand for PaintedIcon used by the icon makers below.
QIcon Painted(const std::function<void(QPainter&)>& paint) { return PaintedIcon(paint); }

void PaintVoucherTool(QPainter& p, VoucherTool tool) {
    switch (tool) {
        case VoucherTool::Search:
            Sheet(p);
            p.setPen(QPen(Ink(), 3, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(22, 22), QPointF(28, 28));
            p.setPen(QPen(Ink(), 2));
            // A translucent lens fill with alpha 200, so the sheet shows through.
            p.setBrush(QColor(200, 225, 250, 200));
            p.drawEllipse(QPointF(18, 18), 6, 6);
            break;
        case VoucherTool::Cancel:
            p.setPen(QPen(kRed, 4, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(8, 8), QPointF(24, 24));
            p.drawLine(QPointF(24, 8), QPointF(8, 24));
            break;
        case VoucherTool::DeleteRow:
            p.setPen(QPen(Ink(), 1.5));
            p.setBrush(Paper());
            // Three rows at y 5, 13 and 21; the middle one is then redrawn tinted and struck
            // through in red.
            for (int y = 5; y <= 21; y += 8) p.drawRect(QRectF(4, y, 24, 7));
            p.setBrush(QColor(240, 200, 200));
            p.drawRect(QRectF(4, 13, 24, 7));
            p.setPen(QPen(kRed, 2.5, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(10, 16.5), QPointF(22, 16.5));
            break;
    }
}

}  // namespace

QIcon VoucherToolIcon(VoucherTool tool) {
    return Painted([tool](QPainter& p) { PaintVoucherTool(p, tool); });
}

QIcon EllipsisIcon() {
    return Painted([](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(Ink());
        for (qreal x : {8.0, 16.0, 24.0}) p.drawEllipse(QPointF(x, 22), 2.2, 2.2);
    });
}

QIcon CalendarIcon() {
    return Painted([](QPainter& p) {
        p.setPen(QPen(Ink(), 1.6));
        p.setBrush(Paper());
        p.drawRect(QRectF(5, 8, 22, 19));
        p.setBrush(QColor(170, 40, 40));
        p.drawRect(QRectF(5, 8, 22, 5));
        p.setPen(Qt::NoPen);
        p.setBrush(Ink());
        for (qreal y : {17.0, 22.0}) {
            for (qreal x : {9.0, 14.0, 19.0, 24.0}) p.drawRect(QRectF(x - 1.5, y - 1.5, 3, 3));
        }
    });
}

QIcon UserToolIcon(UserTool tool) {
    return Painted([tool](QPainter& p) {
        Person(p, QPointF(12, 17), QColor(90, 130, 200));
        // Create adds a green plus and returns; every other tool gets the pencil.
        if (tool == UserTool::Create) {
            p.setPen(QPen(kGreen, 3.5, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(24, 17), QPointF(24, 28));
            p.drawLine(QPointF(18.5, 22.5), QPointF(29.5, 22.5));
            return;
        }
        p.setPen(QPen(Ink(), 1.2));
        p.setBrush(kGold);
        // No save is needed: nothing is drawn after this transform, and the painter ends inside
        // DrawIcon.
        p.translate(24, 20);
        p.rotate(45);
        p.drawRect(QRectF(-2.5, -11, 5, 16));
        p.setBrush(Ink());
        p.drawPolygon(QPolygonF({QPointF(-2.5, 5), QPointF(2.5, 5), QPointF(0, 9)}));
    });
}

QIcon UserStateIcon(bool active) {
    // Asked for on every paint of a row, so drawn once; kept until the program ends.
    static const QIcon* const icons[2] = {
        new QIcon(Painted([](QPainter& p) {
            Person(p, QPointF(13, 16), QColor(170, 170, 170));
            p.setPen(QPen(kRed, 3.5, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(20, 19), QPointF(28, 27));
            p.drawLine(QPointF(28, 19), QPointF(20, 27));
        })),
        new QIcon(Painted([](QPainter& p) {
            Person(p, QPointF(13, 16), QColor(90, 130, 200));
            p.setPen(QPen(kGreen, 3.5, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(19, 23), QPointF(22, 27));
            p.drawLine(QPointF(22, 27), QPointF(29, 18));
        })),
    };
    // Index 0 holds the inactive picture and 1 the active one. The icons are made once, but their
    // engines still redraw for light or dark inks through the cache key.
    return *icons[active ? 1 : 0];
}

QIcon AccountToolIcon(AccountTool tool) {
    return Painted([tool](QPainter& p) { PaintAccountTool(p, tool); });
}

QIcon AccountNodeIcon(bool expanded) {
    // Asked for on every paint of a node, so drawn once; kept until the program ends.
    static const QIcon* const open = new QIcon(Painted([](QPainter& p) { PaintFolder(p, true); }));
    static const QIcon* const closed = new QIcon(Painted([](QPainter& p) { PaintFolder(p, false); }));
    // Both icons are built on the first call; their engines still follow palette switches.
    return expanded ? *open : *closed;
}

// QIcon takes ownership of the engine, and copies of the icon share it, so one cache serves them
// all.
QIcon PaintedIcon(const std::function<void(QPainter&)>& paint) { return QIcon(new PaintedIconEngine(paint)); }

}  // namespace ui::artwork
