/*
 * Runs one preview window per produced report. The constructor builds the toolbar through
 * AddButton, prepares the printer from the report, places a ReportPageView in the centre and binds
 * keys; each ToolButton slot then forwards to that view, the printer or the report library. All of
 * them read the one shared report. Printing and exports run under a WorkProgress whose callback
 * can cancel them; a cancel ends quietly, and any other failure goes to the error display.
 */
#include "ui/reports/Previewformf.hpp"

#include <QKeySequence>
#include <QLabel>
#include <QScreen>
#include <QShortcut>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>

#include "report/Export.hpp"
#include "report/Printing.hpp"
#include "report/SavedReport.hpp"
#include "ui/common/WorkProgress.hpp"
#include "ui/reports/PreviewIcons.hpp"

namespace ui {
namespace {

// toStdString yields UTF-8, and that text becomes the filesystem path.
std::filesystem::path ToPath(const QString& file) { return std::filesystem::path(file.toStdString()); }

}  // namespace

TForm19::TForm19(AppContext& context, QWidget* owner, std::shared_ptr<const report::ProducedReport> report)
    : QMainWindow(owner, Qt::Window), context_(context), report_(std::move(report)) {
    setObjectName(QStringLiteral("TForm19"));
    setWindowTitle(QStringLiteral("Preview"));
    // Closing the window deletes it and emits destroyed, and the report command ties its
    // container's lifetime to that signal.
    setAttribute(Qt::WA_DeleteOnClose);

    auto* bar = addToolBar(QStringLiteral("Preview"));
    bar->setObjectName(QStringLiteral("ToolBar1"));
    bar->setMovable(false);
    bar->setIconSize(QSize(24, 24));
    using T = PreviewTool;
    // The number only names the button (ToolButton20 here); buttons appear in call order, so the
    // numbers do not follow their places on the bar.
    AddButton(20, QStringLiteral("Zoom 100%"), int(T::Zoom100), &TForm19::ToolButton20Click);
    AddButton(1, QStringLiteral("Fit to width"), int(T::FitWidth), &TForm19::ToolButton1Click);
    AddButton(2, QStringLiteral("Full Page"), int(T::FullPage), &TForm19::ToolButton2Click);
    AddButton(3, QStringLiteral("First Page"), int(T::First), &TForm19::ToolButton3Click);
    AddButton(4, QStringLiteral("Previous Page"), int(T::Previous), &TForm19::ToolButton4Click);
    AddButton(6, QStringLiteral("Next Page"), int(T::Next), &TForm19::ToolButton6Click);
    AddButton(7, QStringLiteral("Last PAge"), int(T::Last), &TForm19::ToolButton7Click);
    bar->addSeparator();
    AddButton(9, QStringLiteral("Print Setup"), int(T::PrintSetup), &TForm19::ToolButton9Click);
    AddButton(10, QStringLiteral("Print"), int(T::Print), &TForm19::ToolButton10Click);
    bar->addSeparator();
    AddButton(5, QStringLiteral("Save"), int(T::Save), &TForm19::ToolButton5Click);
    AddButton(11, QStringLiteral("Open"), int(T::Open), &TForm19::ToolButton11Click);
    bar->addSeparator();
    AddButton(15, QStringLiteral("Save as HTML File"), int(T::Html), &TForm19::ToolButton15Click);
    AddButton(16, QStringLiteral("Save as Text File"), int(T::Text), &TForm19::ToolButton16Click);
    auto* pdf = AddButton(18, QStringLiteral("Save as PDF File"), int(T::Pdf), &TForm19::ToolButton18Click);
    pdf->setToolTip(QString());  // this one button shows no tooltip
    AddButton(21, QStringLiteral("Save as CSV File"), int(T::Csv), &TForm19::ToolButton21Click);
    bar->addSeparator();
    AddButton(12, QStringLiteral("Exit"), int(T::Exit), &TForm19::ToolButton12Click);

    // Sets up printer_ from the report before the user can reach print setup or print.
    report::PrepareReportPrinter(printer_, *report_);
    QRPreview1 = new ReportPageView(this);
    QRPreview1->SetReport(report_);
    setCentralWidget(QRPreview1);
    auto* status = statusBar();
    status->setObjectName(QStringLiteral("StatusBar1"));
    panel_ = new QLabel(status);
    panel_->setObjectName(QStringLiteral("Panel0"));
    panel_->setFixedWidth(50);
    status->addWidget(panel_);

    // Helper for keys that call a slot taking no arguments; the zoom keys below use lambdas
    // because ZoomBy takes a factor.
    const auto shortcut = [this](const QKeySequence& keys, void (TForm19::*handler)()) {
        auto* s = new QShortcut(keys, this);
        connect(s, &QShortcut::activated, this, handler);
    };
    shortcut(QKeySequence(Qt::Key_PageUp), &TForm19::ToolButton4Click);
    shortcut(QKeySequence(Qt::Key_PageDown), &TForm19::ToolButton6Click);
    shortcut(QKeySequence(Qt::Key_Home), &TForm19::ToolButton3Click);
    shortcut(QKeySequence(Qt::Key_End), &TForm19::ToolButton7Click);
    shortcut(QKeySequence::Print, &TForm19::ToolButton10Click);
    auto* zoomIn = new QShortcut(QKeySequence::ZoomIn, this);
    connect(zoomIn, &QShortcut::activated, this, [this] { ZoomBy(1.25); });
    auto* zoomInEquals = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Equal), this);
    connect(zoomInEquals, &QShortcut::activated, this, [this] { ZoomBy(1.25); });
    auto* zoomOut = new QShortcut(QKeySequence::ZoomOut, this);
    // 1 / 1.25 is 0.8, so one step out after one step in returns to the earlier zoom, up to
    // rounding.
    connect(zoomOut, &QShortcut::activated, this, [this] { ZoomBy(1 / 1.25); });

    // Keeps a 554 by 449 page area and adds the toolbar and status bar heights on top.
    resize(554, 449 + bar->sizeHint().height() + status->sizeHint().height());
    if (owner) move(owner->geometry().center() - rect().center());
}

// Finds the bar by the object name set in the constructor, so that name must be set before the
// first call. The icon is a PreviewTool value passed as an int and is cast back for the drawing.
QToolButton* TForm19::AddButton(int number, const QString& hint, int icon, void (TForm19::*handler)()) {
    auto* bar = findChild<QToolBar*>(QStringLiteral("ToolBar1"));
    auto* button = new QToolButton(bar);
    button->setObjectName(QStringLiteral("ToolButton%1").arg(number));
    button->setIcon(PreviewToolIcon(static_cast<PreviewTool>(icon)));
    button->setToolTip(hint);
    button->setAccessibleName(hint);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    bar->addWidget(button);
    connect(button, &QToolButton::clicked, this, handler);
    return button;
}

void TForm19::ToolButton20Click() {
    // Sets Fixed mode first, so a later resize does not refit over the 100% zoom.
    QRPreview1->SetZoomMode(ReportPageView::ZoomMode::Fixed);
    QRPreview1->SetZoom(1.0);
}
void TForm19::ToolButton1Click() { QRPreview1->SetZoomMode(ReportPageView::ZoomMode::FitWidth); }
void TForm19::ToolButton2Click() { QRPreview1->SetZoomMode(ReportPageView::ZoomMode::FullPage); }
void TForm19::ToolButton3Click() { QRPreview1->GoToPage(1); }
void TForm19::ToolButton4Click() {
    // Stops at page 1 here; Next instead relies on GoToPage ignoring a number past the last page.
    if (QRPreview1->CurrentPage() > 1) QRPreview1->GoToPage(QRPreview1->CurrentPage() - 1);
}
void TForm19::ToolButton6Click() { QRPreview1->GoToPage(QRPreview1->CurrentPage() + 1); }
void TForm19::ToolButton7Click() { QRPreview1->GoToPage(QRPreview1->PageCount()); }

// Switches to Fixed mode before scaling, so Refit leaves the new zoom alone. SetZoom clamps the
// product, so another zoom in at 8.0 stays at 8.0.
void TForm19::ZoomBy(double factor) {
    QRPreview1->SetZoomMode(ReportPageView::ZoomMode::Fixed);
    QRPreview1->SetZoom(QRPreview1->Zoom() * factor);
}

void TForm19::ToolButton9Click() { context_.setUpPrinter(this, printer_); }

void TForm19::ToolButton10Click() {
    try {
        // The progress window lives only for the try block, so it closes before any error is
        // shown.
        WorkProgress progress(this, QStringLiteral("Printing..."));
        report::PrintReport(printer_, *report_, progress.Callback());
    } catch (const report::Cancelled&) {
    } catch (const std::exception& failure) {
        context_.dialogs.ShowError(this, QString::fromUtf8(failure.what()));
    }
}

// Save writes the report in the .qrp form that Open reads back.
void TForm19::ToolButton5Click() {
    Export(QStringLiteral("Quillmark Reports files (*.qrp)|*.qrp"), QStringLiteral("qrp"),
           int(report::ExportFormat::Saved));
}

void TForm19::ToolButton11Click() {
    const QString file =
        context_.chooseOpenFile(this, {QStringLiteral("QRP files (*.qrp)|*.qrp"), QStringLiteral("qrp")});
    // An empty name means the file dialog was cancelled.
    if (file.isEmpty()) return;
    try {
        auto reopened = std::make_shared<const report::ProducedReport>(report::ReadSavedReport(ToPath(file)));
        // The reopened report gets a new preview owned by this window's parent, so closing this
        // window does not delete it, and this window stays open.
        OpenPreview(context_, parentWidget(), std::move(reopened), QStringLiteral("Preview"));
    } catch (const std::exception& failure) {
        context_.dialogs.ShowError(this, QString::fromUtf8(failure.what()));
    }
}

void TForm19::ToolButton15Click() {
    Export(QStringLiteral("HTML files (*.html)|*.html"), QStringLiteral("html"), int(report::ExportFormat::Html));
}
void TForm19::ToolButton16Click() {
    Export(QStringLiteral("TXT files (*.txt)|*.txt"), QStringLiteral("txt"), int(report::ExportFormat::Text));
}
void TForm19::ToolButton18Click() {
    Export(QStringLiteral("PDF files (*.pdf)|*.pdf"), QStringLiteral("pdf"), int(report::ExportFormat::Pdf));
}
void TForm19::ToolButton21Click() {
    Export(QStringLiteral("CSV files (*.csv)|*.csv"), QStringLiteral("csv"), int(report::ExportFormat::Csv));
}

// Because of WA_DeleteOnClose, close() also deletes the window.
void TForm19::ToolButton12Click() { close(); }

// Shared by Save and the four export buttons. format is a report::ExportFormat passed as an int
// and cast back; an empty file name means the save dialog was cancelled, and nothing is written.
void TForm19::Export(const QString& filter, const QString& suffix, int format) {
    const QString file = context_.chooseSaveFile(this, {filter, suffix});
    if (file.isEmpty()) return;
    try {
        WorkProgress progress(this, QStringLiteral("Writing %1...").arg(file));
        report::ExportReport(*report_, static_cast<report::ExportFormat>(format), ToPath(file), progress.Callback());
    } catch (const report::Cancelled&) {
    } catch (const std::exception& failure) {
        context_.dialogs.ShowError(this, QString::fromUtf8(failure.what()));
    }
}

// Sets the title after construction, replacing the constructor's "Preview".
TForm19* OpenPreview(AppContext& context, QWidget* owner, std::shared_ptr<const report::ProducedReport> report,
                     const QString& caption) {
    auto* window = new TForm19(context, owner, std::move(report));
    window->setWindowTitle(caption);
    window->show();
    return window;
}

}  // namespace ui
