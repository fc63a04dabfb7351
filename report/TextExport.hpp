#pragma once

#include <filesystem>
#include <string>

#include "report/Page.hpp"
#include "report/Producer.hpp"

namespace report {

// The report as plain text: each page laid out in lines of fixed-width characters (one character
// for every 6/96 inch across the page), texts at the columns of their place on the page, the
// column header and summary lines drawn with "-"; pages separated by a form feed.
std::string RenderText(const ProducedReport& report);
std::string RenderTextPage(const ProducedReport& report, std::size_t page);

// Writes RenderText's text (UTF-8) to `path`, which appears only when complete. `progress` hears
// of every page; Cancelled when it says stop, ReportError when the file cannot be written.
void WriteText(const ProducedReport& report, const std::filesystem::path& path, const Progress& progress = {});

}  // namespace report
