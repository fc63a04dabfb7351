#pragma once

#include <map>
#include <string>
#include <vector>

#include "report/Catalog.hpp"
#include "report/Producer.hpp"

namespace report_test {

// A row of report data by field name, values as the service would send them ("100", "1/2/2026");
// fields left out are null.
using RowText = std::map<std::string, std::string>;

// A data packet for `id` with exactly its declared fields and these rows.
std::string Packet(report::ReportId id, const std::vector<RowText>& rows);

// The heading used by the fixtures: a company with a three-line address, a period and an account.
report::ProduceOptions FixtureOptions();

report::ProducedReport ProduceFromRows(report::ReportId id, const std::vector<RowText>& rows,
                                       const report::ProduceOptions& options = FixtureOptions());

// Parses CSV text as RFC 4180 describes it (for checking what the exporter wrote).
std::vector<std::vector<std::string>> ParseCsv(const std::string& text);

}  // namespace report_test
