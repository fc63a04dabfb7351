#pragma once

#include <cstddef>

#include <QImage>
#include <QRectF>

#include "report/Page.hpp"

class QPainter;

namespace report {

// The sheet in page units (1/96 inch).
inline QRectF SheetRect() { return QRectF(0, 0, kPageWidth, kPageHeight); }

// Draws page `page` (0-based) of `report` into `target`, a rectangle in the painter's coordinates:
// the sheet is scaled evenly to fit it and placed at its top left corner. Texts keep their
// alignment and are cut at their box where the item says so; lines and boxes are thin (one page
// unit). Only the items are drawn, not the sheet's background. The same call draws the preview,
// the printed pages and the PDF; the painter's state is restored afterwards.
void DrawPage(QPainter& painter, const ProducedReport& report, std::size_t page, const QRectF& target);

// Page `page` on white at `scale` image pixels per page unit (1.0 is 96 dots per inch).
QImage PageImage(const ProducedReport& report, std::size_t page, double scale);

}  // namespace report
