/*
 * Writes a produced report as a PDF through Qt's PDF writer into the working file of an
 * OutputFile, drawing each page with DrawPage onto the writer's whole sheet. OutputFile's Commit
 * runs only after the painter has ended and the file has been flushed without error. Progress is
 * asked before each page and once more at the end. A refusal throws Cancelled, and any write
 * failure throws ReportError naming the target path.
 */
#include "report/PdfExport.hpp"

#include <QFile>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include "report/OutputFile.hpp"
#include "report/PagePainter.hpp"

namespace report {
namespace {

// The message names the final path, not the working file.
[[noreturn]] void CannotWrite(const std::filesystem::path& path, const QString& reason) {
    throw ReportError("\"" + path.string() + "\" cannot be written: " + reason.toStdString() + ".");
}

}  // namespace

void WritePdf(const ProducedReport& report, const std::filesystem::path& path, const Progress& progress) {
    if (report.PageCount() == 0) throw ReportError("The report has no pages to write.");
    OutputFile out(path);
    out.CloseForOtherWriter();
    QFile file(QString::fromStdString(out.WorkingPath().string()));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) CannotWrite(path, file.errorString());
    {
        QPdfWriter writer(&file);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
        writer.setTitle(QString::fromStdString(report.title));
        writer.setCreator(QStringLiteral("Quillmark"));
        QPainter painter;
        if (!painter.begin(&writer)) CannotWrite(path, QStringLiteral("the PDF writer did not start"));
        // The painter's space is the writer's whole sheet, since the layout has no margins.
        const QRectF sheet(0, 0, writer.width(), writer.height());
        const std::size_t pages = report.PageCount();
        for (std::size_t page = 0; page < pages; ++page) {
            if (progress && !progress(page, pages)) throw Cancelled();
            // The first sheet comes from begin, so only later pages need newPage.
            if (page > 0 && !writer.newPage()) CannotWrite(path, file.errorString());
            DrawPage(painter, report, page, sheet);
        }
        if (!painter.end()) CannotWrite(path, file.errorString());
    }
    if (file.error() != QFileDevice::NoError || !file.flush()) CannotWrite(path, file.errorString());
    file.close();
    // This last call reports done equal to total. A refusal here still throws before Commit.
    if (progress && !progress(report.PageCount(), report.PageCount())) throw Cancelled();
    out.Commit();
}

}  // namespace report
