/*
 * Maps format names and file extensions to export formats, and sends a produced report to the
 * writer for the chosen format.
 */
#include "report/Export.hpp"

#include <algorithm>
#include <cctype>
#include <string>

#include "report/CsvExport.hpp"
#include "report/HtmlExport.hpp"
#include "report/PdfExport.hpp"
#include "report/SavedReport.hpp"
#include "report/TextExport.hpp"

namespace report {

// One leading dot is dropped and the rest is lowercased byte by byte, so ".PDF" maps to Pdf and
// "Htm" to Html. An empty string matches nothing.
std::optional<ExportFormat> ExportFormatOf(std::string_view nameOrExtension) {
    if (!nameOrExtension.empty() && nameOrExtension.front() == '.') nameOrExtension.remove_prefix(1);
    std::string name(nameOrExtension);
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (name == "pdf") return ExportFormat::Pdf;
    if (name == "html" || name == "htm") return ExportFormat::Html;
    if (name == "txt" || name == "text") return ExportFormat::Text;
    if (name == "csv") return ExportFormat::Csv;
    if (name == "qrp") return ExportFormat::Saved;
    return std::nullopt;
}

// Each case returns straight after its writer. The final throw is reached only for a value outside
// the enumerators, such as one cast from an integer.
void ExportReport(const ProducedReport& report, ExportFormat format, const std::filesystem::path& path,
                  const Progress& progress) {
    // Every writer keeps the same contract: whole file or none, progress, Cancelled, ReportError.
    switch (format) {
        case ExportFormat::Pdf: WritePdf(report, path, progress); return;
        case ExportFormat::Html: WriteHtml(report, path, progress); return;
        case ExportFormat::Text: WriteText(report, path, progress); return;
        case ExportFormat::Csv: WriteCsv(report, path, progress); return;
        case ExportFormat::Saved: WriteSavedReport(report, path, progress); return;
    }
    throw ReportError("Unknown export format.");
}

}  // namespace report
