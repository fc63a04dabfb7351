#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "report/Page.hpp"
#include "report/Producer.hpp"

namespace report {

// The report as HTML, one file per page: page 1 under the chosen name, page n beside it as
// name_n with the same extension ("ledger.html", "ledger_2.html", ...). Each page is a white
// sheet of 816 by 1056 CSS pixels (one pixel is 1/96 inch, so the items keep their places) with
// every text absolutely positioned on a transparent background, its direction taken from its own
// letters, lines and boxes as borders, and links to the first, previous, next and last pages
// below the sheet. Produced pages hold no pictures, so nothing goes into a picture folder
// ("Web pics") and none is made.

// Where each page goes when page 1 goes to `first`.
std::vector<std::filesystem::path> HtmlPagePaths(const std::filesystem::path& first, std::size_t pageCount);

// Page `page` (0-based) as an HTML document; `pageFiles` names every page's file, for the links.
std::string RenderHtmlPage(const ProducedReport& report, std::size_t page, const std::vector<std::string>& pageFiles);

// Writes every page's file; they appear together only when all are written (a cancelled or failed
// export leaves none). `progress` hears of every page; Cancelled when it says stop, ReportError
// when a file cannot be written.
void WriteHtml(const ProducedReport& report, const std::filesystem::path& path, const Progress& progress = {});

// Text made safe for HTML content and quoted attribute values.
std::string EscapeHtml(std::string_view text);

}  // namespace report
