/*
 * Paints the report preview's toolbar icons. PreviewToolIcon hands a callback to the shared
 * artwork helper, and Paint builds one tool's picture from small routines for a page, a coloured
 * label, a triangle, a printer and a magnifier. All shapes share one coordinate space, roughly 2
 * to 30 on each axis, and each routine sets its own pen and brush, so a later one never inherits
 * an earlier one's colours.
 */
#include "ui/reports/PreviewIcons.hpp"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include "ui/common/Artwork.hpp"

namespace ui {
namespace {

const QColor kRed(190, 50, 50);
const QColor kGreen(40, 140, 80);

// A page outline 18 wide and 26 tall, the base of the page-view and file-format icons.
void Sheet(QPainter& p) {
    p.setPen(QPen(artwork::Ink(), 1.5));
    p.setBrush(artwork::Paper());
    p.drawRect(QRectF(7, 3, 18, 26));
}

// Covers the lower part of the page with a filled rounded band from y 17 to 29 and centres the
// bold white caption on it; the pen is off for the band and white only for the text.
void Label(QPainter& p, const QString& text, QColor colour) {
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawRoundedRect(QRectF(2, 17, 28, 12), 2, 2);
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(9);
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRectF(2, 17, 28, 12), Qt::AlignCenter, text);
}

// Draws a filled triangle whose point is at tipX and whose base lies 10 units behind it, spanning
// y 8 to 24. For example, tipX 22 with right true puts the base at x 12, and tipX 10 with right
// false puts it at x 20.
void Triangle(QPainter& p, qreal tipX, bool right) {
    const qreal back = right ? tipX - 10 : tipX + 10;
    p.setPen(Qt::NoPen);
    p.setBrush(artwork::Ink());
    p.drawPolygon(QPolygonF{QPointF(tipX, 16), QPointF(back, 8), QPointF(back, 24)});
}

// A paper tray on top, a grey-blue body across the middle and a sheet below, each drawn over the
// one before it.
void Printer(QPainter& p) {
    p.setPen(QPen(artwork::Ink(), 1.5));
    p.setBrush(artwork::Paper());
    p.drawRect(QRectF(10, 4, 12, 9));
    p.setBrush(QColor(170, 180, 200));
    p.drawRoundedRect(QRectF(4, 12, 24, 11), 2, 2);
    p.setBrush(artwork::Paper());
    p.drawRect(QRectF(10, 19, 12, 9));
}

void Magnifier(QPainter& p) {
    p.setPen(QPen(artwork::Ink(), 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(20, 20), QPointF(28, 28));
    p.setPen(QPen(artwork::Ink(), 2));
    p.setBrush(QColor(200, 225, 250, 220));
    p.drawEllipse(QPointF(13, 13), 9, 9);
}

// Every PreviewTool value has a case, and each case draws its base shape first so its marks land
// on top.
void Paint(QPainter& p, PreviewTool tool) {
    switch (tool) {
        case PreviewTool::Zoom100: {
            Magnifier(p);
            QFont font(QStringLiteral("Liberation Sans"));
            font.setPixelSize(8);
            font.setBold(true);
            p.setFont(font);
            p.setPen(artwork::Ink());
            p.drawText(QRectF(4, 4, 18, 18), Qt::AlignCenter, QStringLiteral("1:1"));
            break;
        }
        case PreviewTool::FitWidth:
            Sheet(p);
            p.setPen(QPen(kGreen, 2));
            p.drawLine(QPointF(3, 16), QPointF(29, 16));
            p.drawLine(QPointF(3, 16), QPointF(7, 12));
            p.drawLine(QPointF(3, 16), QPointF(7, 20));
            p.drawLine(QPointF(29, 16), QPointF(25, 12));
            p.drawLine(QPointF(29, 16), QPointF(25, 20));
            break;
        case PreviewTool::FullPage:
            Sheet(p);
            p.setPen(QPen(artwork::Ink(), 1));
            // Five text lines inside the page, at y 8, 12, 16, 20 and 24.
            for (int y = 8; y <= 24; y += 4) p.drawLine(QPointF(10, y), QPointF(22, y));
            break;
        case PreviewTool::First:
            // A bar at the left edge, then two left-pointing triangles with their points at x 11
            // and 20; Last mirrors this with right-pointing triangles and the bar on the right.
            p.fillRect(QRectF(7, 8, 3, 16), artwork::Ink());
            Triangle(p, 11, false);
            Triangle(p, 20, false);
            break;
        case PreviewTool::Previous: Triangle(p, 10, false); break;
        case PreviewTool::Next: Triangle(p, 22, true); break;
        case PreviewTool::Last:
            Triangle(p, 12, true);
            Triangle(p, 21, true);
            p.fillRect(QRectF(22, 8, 3, 16), artwork::Ink());
            break;
        case PreviewTool::PrintSetup:
            Printer(p);
            p.setPen(QPen(kGreen, 2.5));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(QPointF(24, 24), 5, 5);
            break;
        case PreviewTool::Print: Printer(p); break;
        case PreviewTool::Save:
            p.setPen(QPen(artwork::Ink(), 1.5));
            p.setBrush(QColor(60, 90, 160));
            p.drawRoundedRect(QRectF(4, 4, 24, 24), 2, 2);
            p.setBrush(artwork::Paper());
            p.drawRect(QRectF(9, 4, 14, 9));
            p.drawRect(QRectF(8, 18, 16, 10));
            break;
        case PreviewTool::Open: {
            p.setPen(QPen(artwork::Ink(), 1.5));
            p.setBrush(QColor(230, 190, 90));
            QPainterPath folder;
            folder.moveTo(3, 8);
            folder.lineTo(12, 8);
            folder.lineTo(14, 11);
            folder.lineTo(28, 11);
            folder.lineTo(28, 26);
            folder.lineTo(3, 26);
            folder.closeSubpath();
            p.drawPath(folder);
            break;
        }
        case PreviewTool::Html: Sheet(p); Label(p, QStringLiteral("HTML"), QColor(200, 100, 30)); break;
        case PreviewTool::Text: Sheet(p); Label(p, QStringLiteral("TXT"), QColor(90, 90, 90)); break;
        case PreviewTool::Pdf: Sheet(p); Label(p, QStringLiteral("PDF"), kRed); break;
        case PreviewTool::Csv: Sheet(p); Label(p, QStringLiteral("CSV"), kGreen); break;
        case PreviewTool::Exit:
            p.setPen(QPen(artwork::Ink(), 1.5));
            p.setBrush(QColor(160, 110, 70));
            p.drawRect(QRectF(8, 3, 16, 26));
            p.setBrush(artwork::Ink());
            p.drawEllipse(QPointF(20, 17), 1.5, 1.5);
            break;
    }
}

}  // namespace

// The lambda captures the tool by value, so it keeps its own copy for whenever the helper runs it.
QIcon PreviewToolIcon(PreviewTool tool) {
    return artwork::PaintedIcon([tool](QPainter& p) { Paint(p, tool); });
}

}  // namespace ui
