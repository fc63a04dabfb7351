#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "report/Page.hpp"
#include "report/Producer.hpp"

namespace report {

// The files a produced report can be written to.
enum class ExportFormat { Pdf, Html, Text, Csv, Saved };

// The format a name or file extension stands for ("pdf", ".html", "htm", "txt", "text", "csv", "qrp"; any
// letter case); nothing for another.
std::optional<ExportFormat> ExportFormatOf(std::string_view nameOrExtension);

// Writes `report` to `path` in `format` (HTML also writes the pages after the first beside it).
// Every format goes through a file that appears only when complete: Cancelled when `progress` says
// stop, ReportError when a file cannot be written; either way nothing is left behind.
void ExportReport(const ProducedReport& report, ExportFormat format, const std::filesystem::path& path,
                  const Progress& progress = {});

}  // namespace report
