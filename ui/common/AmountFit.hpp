#pragma once

#include <QFontMetrics>
#include <QHeaderView>
#include <QStyle>
#include <QString>
#include <QWidget>

namespace ui {

// The widest amount that every amount column and total box shows whole: twelve digits and two
// decimals. Amounts are shown as typed, so this text has no group separators.
inline const QString kWidestAmount = QStringLiteral("888888888888.88");

// The width that shows kWidestAmount in `widget`'s font with room for the cell or box margins.
inline int AmountWidth(const QWidget* widget) {
    return QFontMetrics(widget->font()).horizontalAdvance(kWidestAmount) + 18;
}

// The width a column of `header` needs to show `title` whole in the header's font, margins
// included; grids widen narrow nominal columns to it (a wide font cuts "ACC. Code" short).
inline int TitleWidth(const QHeaderView* header, const QString& title) {
    return QFontMetrics(header->font()).horizontalAdvance(title) +
           2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header) + 8;
}

}  // namespace ui
