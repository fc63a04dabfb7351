#include "report/PagePainter.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#include <QFontMetricsF>
#include <QPainter>
#include <QPen>

#include "report/ReportFonts.hpp"
#include "report/TextRuns.hpp"
#include "report/Utf8Text.hpp"

namespace report {
namespace {

// A clipped text's box is cut left and right only: accents and the tall letters of a fallback
// font may reach above and below the line.
constexpr double kClipSlack = 1.0;  // line heights above and below the box

class PageDrawer {
public:
    explicit PageDrawer(QPainter& painter) : painter_(painter) {}

    static QString TextOf(const ProducedReport& report, const Item& item) {
        const std::string line = PrintableText(report.Text(item));
        return QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size()));
    }

    double Width(const ProducedReport& report, const Item& item) {
        return Metrics(item.font).horizontalAdvance(TextOf(report, item)) / kFontUnitsPerPageUnit;
    }

    // `limit`: where a text of auto width must stop (see RunLimits).
    void Text(const ProducedReport& report, const Item& item, double limit) {
        const QString text = TextOf(report, item);
        const auto& metrics = Metrics(item.font);
        const double width = metrics.horizontalAdvance(text) / kFontUnitsPerPageUnit;
        const double ascent = metrics.ascent() / kFontUnitsPerPageUnit;
        const bool right = item.flags & kAlignRight;
        double left = right ? item.x - width : item.x;
        // The box a text is cut at: its own when it has a fixed width to keep, else the room before
        // the next text on its line.
        std::optional<QRectF> clip;
        const double slack = kClipSlack * std::max<double>(item.h, metrics.height() / kFontUnitsPerPageUnit);
        if ((item.flags & kClip) && item.w > 0) {
            clip = QRectF(right ? item.x - item.w : item.x, item.y - slack, item.w, item.h + 2 * slack);
        } else if (!right && item.w == 0 && item.x + width > limit) {
            clip = QRectF(item.x, item.y - slack, limit - item.x, item.h + 2 * slack);
        }
        // Text that runs right to left starts at its right end: when it overflows its box, keep its
        // beginning in view rather than its end.
        if (clip && !right && width > clip->width() && text.isRightToLeft()) left = clip->right() - width;

        painter_.save();
        if (clip) painter_.setClipRect(*clip, Qt::IntersectClip);
        painter_.translate(left, item.y + ascent);
        painter_.scale(1.0 / kFontUnitsPerPageUnit, 1.0 / kFontUnitsPerPageUnit);
        painter_.setFont(Font(item.font));
        painter_.drawText(QPointF(0, 0), text);
        painter_.restore();
    }

    void Line(const Item& item) { painter_.drawLine(QLineF(item.x, item.y, item.x + item.w, item.y + item.h)); }

    void Box(const Item& item) { painter_.drawRect(QRectF(item.x, item.y, item.w, item.h)); }

private:
    const QFont& Font(FontCode code) {
        auto& font = fonts_[static_cast<std::size_t>(code)];
        if (!font) font = ReportFont(code);
        return *font;
    }

    const QFontMetricsF& Metrics(FontCode code) {
        auto& metrics = metrics_[static_cast<std::size_t>(code)];
        if (!metrics) metrics.emplace(Font(code));
        return *metrics;
    }

    QPainter& painter_;
    std::array<std::optional<QFont>, kFontCount> fonts_;
    std::array<std::optional<QFontMetricsF>, kFontCount> metrics_;
};

}  // namespace

void DrawPage(QPainter& painter, const ProducedReport& report, std::size_t page, const QRectF& target) {
    if (!painter.isActive() || page >= report.PageCount() || target.isEmpty()) return;
    const double scale = std::min(target.width() / kPageWidth, target.height() / kPageHeight);
    painter.save();
    painter.translate(target.topLeft());
    painter.scale(scale, scale);
    painter.setLayoutDirection(Qt::LayoutDirectionAuto);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    // Thin rules stay crisp on screen; on paper and in PDF they are vector lines either way.
    painter.setRenderHint(QPainter::Antialiasing, false);
    QPen pen(Qt::black);
    pen.setWidthF(1.0);
    pen.setCapStyle(Qt::SquareCap);
    pen.setJoinStyle(Qt::MiterJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);

    PageDrawer drawer(painter);
    const auto items = report.PageItems(page);
    const auto limits = RunLimits(report, page, [&](const Item& item) { return drawer.Width(report, item); });
    for (std::size_t i = 0; i < items.size(); ++i) {
        const auto& item = items[i];
        switch (item.kind) {
            case ItemKind::Text: drawer.Text(report, item, limits[i]); break;
            case ItemKind::Line: drawer.Line(item); break;
            case ItemKind::Box: drawer.Box(item); break;
            case ItemKind::Marker: break;
        }
    }
    painter.restore();
}

QImage PageImage(const ProducedReport& report, std::size_t page, double scale) {
    QImage image(std::max(1, static_cast<int>(std::lround(kPageWidth * scale))),
                 std::max(1, static_cast<int>(std::lround(kPageHeight * scale))), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    DrawPage(painter, report, page, QRectF(0, 0, kPageWidth * scale, kPageHeight * scale));
    return image;
}

}  // namespace report
