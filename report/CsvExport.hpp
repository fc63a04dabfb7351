#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "report/Page.hpp"
#include "report/Producer.hpp"

namespace report {

// The report's rows as a table: the printed texts of each detail row under the report's column
// names, running balances and sides included; a group header's values repeat on each of its rows.
std::vector<std::vector<std::string>> RowTable(const ProducedReport& report);
// The same rows one at a time, in order; `visit` may take the row's texts.
void ForEachRow(const ProducedReport& report, const std::function<void(std::vector<std::string>&)>& visit);

// The row table as CSV (RFC 4180: comma-separated, CRLF line ends, fields with a comma, a quote or
// a line break quoted, quotes doubled), UTF-8, a header line of column names first.
std::string RenderCsv(const ProducedReport& report);
void AppendCsvRecord(std::string& out, const std::vector<std::string>& fields);

// Writes RenderCsv's text to `path`, which appears only when complete. `progress` hears of the
// rows written now and then; Cancelled when it says stop, ReportError when the file cannot be
// written.
void WriteCsv(const ProducedReport& report, const std::filesystem::path& path, const Progress& progress = {});

}  // namespace report
