#pragma once

#include <string>

#include "report/Page.hpp"

namespace report {

// The report as plain text: each page laid out in lines of fixed-width characters (one character
// for every 6/96 inch across the page), texts at the columns of their place on the page, the
// column header and summary lines drawn with "-"; pages separated by a form feed.
std::string RenderText(const ProducedReport& report);
std::string RenderTextPage(const ProducedReport& report, std::size_t page);

}  // namespace report
