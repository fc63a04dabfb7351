#pragma once

#include <filesystem>

#include "report/Page.hpp"
#include "report/Producer.hpp"

namespace report {

// Writes the report as a PDF: US Letter portrait, one sheet per page, drawn by DrawPage with no
// margins of its own (the items carry their places on the sheet); text stays text, selectable and
// searchable, in embedded fonts. The file appears only when complete. `progress` hears of every
// page; Cancelled when it says stop, ReportError when the file cannot be written.
void WritePdf(const ProducedReport& report, const std::filesystem::path& path, const Progress& progress = {});

}  // namespace report
