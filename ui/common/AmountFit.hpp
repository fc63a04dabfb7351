#pragma once

#include <QFontMetrics>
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

}  // namespace ui
