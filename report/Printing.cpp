/*
 * Prints a produced report through a QPrinter, one sheet per entry of a flat list of 0-based page
 * indices. PrintOrder builds that list from the setup's page range, page order, copy count and
 * collation. PrintReport then draws each listed page with DrawPage onto the whole paper.
 * PrepareReportPrinter sets Letter portrait with no margins before the dialog. PrintReport sets
 * full-page mode again itself, so it does not depend on that.
 */
#include "report/Printing.hpp"

#include <algorithm>
#include <vector>

#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>

#include "report/PagePainter.hpp"

namespace report {
namespace {

// The 0-based pages to print, in printing order, all copies included.
std::vector<std::size_t> PrintOrder(const QPrinter& printer, std::size_t pageCount) {
    // first and last are 1-based, as the setup dialog counts.
    std::size_t first = 1;
    std::size_t last = pageCount;
    // A fromPage of 0 means no range was chosen. A toPage beyond the report is cut to its last
    // page, so 2 to 9 on a 5-page report prints indices 1 to 4.
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        first = static_cast<std::size_t>(printer.fromPage());
        if (printer.toPage() > 0) last = std::min(last, static_cast<std::size_t>(printer.toPage()));
        // For example, 7 to 9 on 5 pages throws. A report with no pages and no range gives first 1
        // > last 0, so the loop below adds nothing.
        if (first > last) {
            throw ReportError("The report has " + std::to_string(pageCount) + (pageCount == 1 ? " page" : " pages") +
                              "; the chosen pages " + std::to_string(printer.fromPage()) + " to " +
                              std::to_string(printer.toPage()) + " are not in it.");
        }
    }
    std::vector<std::size_t> pages;
    for (std::size_t page = first; page <= last; ++page) pages.push_back(page - 1);
    if (printer.pageOrder() == QPrinter::LastPageFirst) std::reverse(pages.begin(), pages.end());
    // Copies the printer makes itself are not repeated here.
    const int copies = printer.supportsMultipleCopies() ? 1 : std::max(1, printer.copyCount());
    std::vector<std::size_t> order;
    // For pages {0,1} and 2 copies, collated gives 0,1,0,1 and uncollated gives 0,0,1,1.
    if (printer.collateCopies()) {
        for (int copy = 0; copy < copies; ++copy) order.insert(order.end(), pages.begin(), pages.end());
    } else {
        for (const auto page : pages) order.insert(order.end(), static_cast<std::size_t>(copies), page);
    }
    return order;
}

}  // namespace

void PrepareReportPrinter(QPrinter& printer, const ProducedReport& report) {
    printer.setPageLayout(QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
    printer.setFullPage(true);
    printer.setDocName(QString::fromStdString(report.title.empty() ? std::string("Report") : report.title));
}

void PrintReport(QPrinter& printer, const ProducedReport& report, const Progress& progress) {
    const auto order = PrintOrder(printer, report.PageCount());
    // An empty order returns before begin, so no job is started.
    if (order.empty()) return;
    // The painter's origin is the paper's corner, not the printable area's, since items carry
    // their places on the sheet.
    printer.setFullPage(true);
    QPainter painter;
    if (!painter.begin(&printer)) {
        const auto name = printer.printerName().toStdString();
        throw ReportError(name.empty() ? "The printer could not be started." : "The printer \"" + name + "\" could not be started.");
    }
    // DrawPage fits the sheet evenly into this paper rectangle, which gives the scaling for other
    // paper sizes.
    const QRectF sheet = printer.paperRect(QPrinter::DevicePixel);
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (progress && !progress(i, order.size())) {
            // Aborting before throwing discards the pages already sent.
            printer.abort();
            throw Cancelled();
        }
        if (i > 0 && !printer.newPage()) throw ReportError("The printer stopped taking pages.");
        DrawPage(painter, report, order[i], QRectF(0, 0, sheet.width(), sheet.height()));
    }
    if (!painter.end()) throw ReportError("The printer did not finish the job.");
    // The answer is ignored, since every page has already been sent.
    if (progress) progress(order.size(), order.size());
}

}  // namespace report
