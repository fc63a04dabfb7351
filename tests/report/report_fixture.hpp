#pragma once

#include <filesystem>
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

// Books that look like a small trading company's: a ledger of `count` lines over a year (debits
// and credits of a few rupees to lakhs, descriptions of every length, one in Urdu), and a trial
// balance of about thirty accounts (long names, an Urdu name, amounts up to crores).
std::vector<RowText> LedgerRows(int count);
std::vector<RowText> TrialBalanceRows();
// The company's name in Urdu, for checking text in Arabic script.
inline constexpr const char* kUrduCompany = "کریسنٹ ٹریڈرز";
inline constexpr const char* kUrduAccount = "میزان بینک کرنٹ اکاؤنٹ";

// A fresh folder under the system's temporary folder, removed with everything in it at the end.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::filesystem::path& Path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
    // The names of the files in it, sorted.
    std::vector<std::string> Files() const;

private:
    std::filesystem::path path_;
};

std::string ReadWholeFile(const std::filesystem::path& path);

// Parses CSV text as RFC 4180 describes it (for checking what the exporter wrote).
std::vector<std::vector<std::string>> ParseCsv(const std::string& text);

}  // namespace report_test
