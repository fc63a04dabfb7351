/*
 * Shows one page of a produced report on a grey desk inside a scroll area. The inner Paper widget
 * is sized from the zoom and paints the current page, while the view holds the report, the 1-based
 * page number, the zoom and the zoom mode. In FitWidth and FullPage modes each resize recomputes
 * the zoom; in Fixed mode the zoom stays as set.
 */
#include "ui/reports/ReportPageView.hpp"

#include <algorithm>

#include <QPainter>
#include <QScrollBar>

#include "report/PagePainter.hpp"

namespace ui {
namespace {

constexpr int kDeskMargin = 12;  // grey around the paper, in screen pixels
constexpr double kMinZoom = 0.1;
constexpr double kMaxZoom = 8.0;

}  // namespace

class ReportPageView::Paper : public QWidget {
public:
    explicit Paper(ReportPageView& view) : QWidget(&view), view_(view) { setObjectName(QStringLiteral("Paper")); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(128, 128, 128));
        if (!view_.report_ || view_.report_->PageCount() == 0) return;
        const QRectF sheet(kDeskMargin, kDeskMargin, report::kPageWidth * view_.zoom_, report::kPageHeight * view_.zoom_);
        // A dark copy offset 3 pixels down and to the right gives the sheet a shadow.
        painter.fillRect(sheet.translated(3, 3), QColor(80, 80, 80));
        painter.fillRect(sheet, Qt::white);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        // page_ counts from 1, while DrawPage takes a zero-based index.
        report::DrawPage(painter, *view_.report_, view_.page_ - 1, sheet);
    }

private:
    ReportPageView& view_;
};

ReportPageView::ReportPageView(QWidget* parent) : QScrollArea(parent), paper_(new Paper(*this)) {
    setObjectName(QStringLiteral("QRPreview1"));
    setBackgroundRole(QPalette::Dark);
    setWidget(paper_);
    setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    setFocusPolicy(Qt::StrongFocus);
    SetZoom(1.0);
}

void ReportPageView::SetReport(std::shared_ptr<const report::ProducedReport> report) {
    report_ = std::move(report);
    page_ = 1;
    paper_->update();
}

// A request out of range or for the current page changes nothing; a real move also scrolls back to
// the top left.
void ReportPageView::GoToPage(std::size_t n) {
    if (n < 1 || n > PageCount() || n == page_) return;
    page_ = n;
    horizontalScrollBar()->setValue(0);
    verticalScrollBar()->setValue(0);
    paper_->update();
}

// Clamps the zoom to 0.1–8, so 10 becomes 8; the paper gets the scaled page plus kDeskMargin on
// each side.
void ReportPageView::SetZoom(double zoom) {
    zoom_ = std::clamp(zoom, kMinZoom, kMaxZoom);
    paper_->resize(static_cast<int>(report::kPageWidth * zoom_) + 2 * kDeskMargin,
                   static_cast<int>(report::kPageHeight * zoom_) + 2 * kDeskMargin);
    paper_->update();
}

void ReportPageView::SetZoomMode(ZoomMode mode) {
    mode_ = mode;
    Refit();
}

void ReportPageView::Refit() {
    const QSize room = maximumViewportSize();
    // Leaves room for the vertical scroll bar, which a page fitted to the width may need because
    // it is then taller than the view.
    const double width = static_cast<double>(room.width() - 2 * kDeskMargin - verticalScrollBar()->sizeHint().width());
    const double height = static_cast<double>(room.height() - 2 * kDeskMargin);
    switch (mode_) {
        case ZoomMode::Fixed: break;
        case ZoomMode::FitWidth: SetZoom(width / report::kPageWidth); break;
        case ZoomMode::FullPage:
            // Adds the scroll bar's width back, since a page that fits entirely needs no bar, then
            // takes the smaller of the width and height scales.
            SetZoom(std::min((width + verticalScrollBar()->sizeHint().width()) / report::kPageWidth,
                             height / report::kPageHeight));
            break;
    }
}

void ReportPageView::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    Refit();
}

}  // namespace ui
