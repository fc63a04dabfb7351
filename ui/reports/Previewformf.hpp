#pragma once

#include <memory>

#include <QMainWindow>
#include <QPrinter>

#include "report/Page.hpp"
#include "ui/common/AppContext.hpp"
#include "ui/reports/ReportPageView.hpp"

class QLabel;
class QToolButton;

namespace ui {

// Shows a produced report a page at a time, and prints, saves, reopens and exports it. Any number
// may be open at once, each with its own report, beside the main window.
class TForm19 : public QMainWindow {
    Q_OBJECT
public:
    TForm19(AppContext& context, QWidget* owner, std::shared_ptr<const report::ProducedReport> report);

    ReportPageView* PageView() const { return QRPreview1; }
    QPrinter& Printer() { return printer_; }

public slots:
    void ToolButton20Click();  // zoom 100%
    void ToolButton1Click();   // fit to width
    void ToolButton2Click();   // full page
    void ToolButton3Click();   // first page
    void ToolButton4Click();   // previous page
    void ToolButton6Click();   // next page
    void ToolButton7Click();   // last page
    void ToolButton9Click();   // print setup
    void ToolButton10Click();  // print
    void ToolButton5Click();   // save
    void ToolButton11Click();  // open
    void ToolButton15Click();  // HTML
    void ToolButton16Click();  // text
    void ToolButton18Click();  // PDF
    void ToolButton21Click();  // CSV
    void ToolButton12Click();  // exit

private:
    QToolButton* AddButton(int number, const QString& hint, int icon, void (TForm19::*handler)());
    void Export(const QString& filter, const QString& suffix, int format);
    void ZoomBy(double factor);

    AppContext& context_;
    std::shared_ptr<const report::ProducedReport> report_;
    ReportPageView* QRPreview1;
    QLabel* panel_;
    QPrinter printer_;
};

// Opens a preview of `report` beside `owner`, captioned `caption`; the window deletes itself when
// closed.
TForm19* OpenPreview(AppContext& context, QWidget* owner, std::shared_ptr<const report::ProducedReport> report,
                     const QString& caption);

}  // namespace ui
