#pragma once

#include <cstddef>
#include <memory>

#include <QScrollArea>

#include "report/Page.hpp"

namespace ui {

// Shows one page of a produced report at a zoom, on white paper over a grey desk. The pages are
// drawn from the produced items on every paint, so they stay sharp at any zoom and pixel density.
class ReportPageView : public QScrollArea {
    Q_OBJECT
public:
    enum class ZoomMode { Fixed, FitWidth, FullPage };

    explicit ReportPageView(QWidget* parent);

    void SetReport(std::shared_ptr<const report::ProducedReport> report);
    const report::ProducedReport& Report() const { return *report_; }
    std::size_t PageCount() const { return report_ ? report_->PageCount() : 0; }

    // 1-based. Shows page n and scrolls back to its top left corner when n is a page other than the
    // one shown; otherwise does nothing.
    void GoToPage(std::size_t n);
    std::size_t CurrentPage() const { return page_; }

    // 1.0 is the page at its real size (96 units per inch).
    void SetZoom(double zoom);
    void SetZoomMode(ZoomMode mode);
    double Zoom() const { return zoom_; }
    ZoomMode Mode() const { return mode_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    class Paper;
    void Refit();

    std::shared_ptr<const report::ProducedReport> report_;
    Paper* paper_;
    std::size_t page_ = 1;
    double zoom_ = 1.0;
    ZoomMode mode_ = ZoomMode::Fixed;
};

}  // namespace ui
