// Each report's plain-text export from a small crafted packet, compared with a checked-in file.
// Set QUILLMARK_UPDATE_GOLDEN=1 to write the files again after a deliberate layout change, then
// read the differences before committing them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "report/TextExport.hpp"
#include "tests/report/report_fixture.hpp"

namespace {

using report::ReportId;
using report_test::RowText;

// One golden file's base name, the report it renders, and the rows fed into the crafted packet; a
// row may leave a column out, as the second cash-book row does with its description.
struct GoldenCase {
    const char* file;
    ReportId report;
    std::vector<RowText> rows;
};

// Three reports are also checked with no rows at all. The voucher-book rows return to voucher A
// after a B row, so the file records how rows of one voucher that are not adjacent print. Amounts
// such as 50.5, 0.5 and 1234567.89 put the number formatting on record.
std::vector<GoldenCase> Cases() {
    return {
        {"chart-of-accounts", ReportId::ChartOfAccounts,
         {{{"acccode", "1"}, {"accname", "Assets"}, {"description", ""}, {"acctype", "Asset"}},
          {{"acccode", "1-1-2"}, {"accname", "Bank Alfalah"}, {"description", "Current account 0042"}, {"acctype", "Asset"}},
          {{"acccode", "4-1"}, {"accname", "فروخت"}, {"description", "Sales (Urdu name)"}, {"acctype", "Income"}}}},
        {"chart-of-accounts-empty", ReportId::ChartOfAccounts, {}},
        {"opening-balances", ReportId::OpeningBalances,
         {{{"acccode", "1-1-1"}, {"accname", "Cash in hand"}, {"acctype", "Asset"}, {"opendb", "100"}, {"opencr", "0"}},
          {{"acccode", "1-1-2"}, {"accname", "Bank"}, {"acctype", "Asset"}, {"opendb", "50.5"}, {"opencr", "0"}}}},
        {"opening-balances-empty", ReportId::OpeningBalances, {}},
        {"voucher-book", ReportId::VoucherBook,
         {{{"voucher_", "A"}, {"voucherdate", "3/1/2026"}, {"acccode", "5-1"}, {"accname", "Rent"},
           {"description", "March rent"}, {"debit", "1200"}, {"credit", "0"}},
          {{"voucher_", "A"}, {"voucherdate", "3/1/2026"}, {"acccode", "1-1-1"}, {"accname", "Cash in hand"},
           {"description", "March rent"}, {"debit", "0"}, {"credit", "1200"}},
          {{"voucher_", "B"}, {"voucherdate", "3/2/2026"}, {"acccode", "1-2-1"}, {"accname", "Customer"},
           {"description", "Invoice 7"}, {"debit", "1234567.89"}, {"credit", "0"}},
          {{"voucher_", "A"}, {"voucherdate", "3/1/2026"}, {"acccode", "5-2"}, {"accname", "Water"},
           {"description", "Split again"}, {"debit", "0.5"}, {"credit", "0"}}}},
        {"account-ledger", ReportId::AccountLedger,
         {{{"voucherno_", "DV-1"}, {"voucherdate", "1/5/2026"}, {"description", "Deposit"}, {"debit", "100"}, {"credit", "0"}},
          {{"voucherno_", "CV-1"}, {"voucherdate", "1/6/2026"}, {"description", "Part payment"}, {"debit", "0"}, {"credit", "30"}},
          {{"voucherno_", "CV-2"}, {"voucherdate", "1/7/2026"}, {"description", "Settled"}, {"debit", "0"}, {"credit", "70"}}}},
        {"cash-book", ReportId::CashBook,
         {{{"voucherno_", "CV-3"}, {"voucherdate", "2/9/2026"}, {"accname", "Customer Ahmed"}, {"description", "x"},
           {"debit", "250.75"}, {"credit", "0"}},
          {{"voucherno_", "DV-4"}, {"voucherdate", "2/10/2026"}, {"accname", "Electricity"}, {"debit", "0"}, {"credit", "300"}}}},
        {"cash-book-empty", ReportId::CashBook, {}},
        {"trial-balance-with-openings", ReportId::TrialBalanceWithOpenings,
         {{{"acccode", "1-1-1"}, {"accname", "Cash in hand"}, {"opendb", "10"}, {"opencr", "0"}, {"cdebit", "5"}, {"ccredit", "0"}},
          {{"acccode", "3-1"}, {"accname", "Capital"}, {"opendb", "0"}, {"opencr", "20"}, {"cdebit", "0"}, {"ccredit", "5"}}}},
        {"trial-balance", ReportId::TrialBalance,
         {{{"acccode", "1-1-1"}, {"accname", "Cash in hand"}, {"opendb", "10"}, {"opencr", "0"}, {"cdebit", "5"},
           {"ccredit", "0"}, {"totaldebit", "15"}, {"totalcredit", "0"}},
          {{"acccode", "3-1"}, {"accname", "Capital"}, {"opendb", "0"}, {"opencr", "20"}, {"cdebit", "0"},
           {"ccredit", "5"}, {"totaldebit", "0"}, {"totalcredit", "25.1"}}}},
        {"balance-sheet", ReportId::BalanceSheet,
         {{{"acccode", "1-1-1"}, {"accname", "Cash in hand"}, {"opendb", "100"}, {"opencr", "40"}, {"cdebit", "10"}, {"ccredit", "50"}},
          {{"acccode", "1-1-2"}, {"accname", "Bank"}, {"opendb", "7"}, {"opencr", "7"}, {"cdebit", "0"}, {"ccredit", "0"}}}},
        {"accounts-receivable", ReportId::AccountsReceivable,
         {{{"acccode", "1-2-1"}, {"accname", "Customer Ahmed"}, {"opendb", "500"}, {"opencr", "0"}, {"cdebit", "250"}, {"ccredit", "750.25"}}}},
        {"accounts-payable", ReportId::AccountsPayable,
         {{{"acccode", "2-1-1"}, {"accname", "Supplier Bilal"}, {"opendb", "0"}, {"opencr", "900"}, {"cdebit", "400"}, {"ccredit", "0"}}}},
    };
}

// QUILLMARK_GOLDEN_DIR must be defined at build time as a path string; "cash-book" maps to that
// folder's cash-book.txt.
std::filesystem::path GoldenPath(const char* name) {
    return std::filesystem::path(QUILLMARK_GOLDEN_DIR) / (std::string(name) + ".txt");
}

std::string ReadFile(const std::filesystem::path& path) {
    // Binary mode keeps line endings byte for byte, so a file rewritten with other line endings
    // fails the comparison. A file that cannot be opened reads as an empty string, not an
    // exception.
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// All cases run inside one test, so the trace below is what tells the failing files apart.
TEST(GoldenText, EveryReportPrintsAsRecorded) {
    // Only the variable's presence is checked, so any value, even "0" or empty, switches to
    // writing.
    const bool update = std::getenv("QUILLMARK_UPDATE_GOLDEN") != nullptr;
    for (const auto& c : Cases()) {
        SCOPED_TRACE(c.file);
        const auto text = report::RenderText(report_test::ProduceFromRows(c.report, c.rows));
        if (update) {
            // Binary mode writes exactly the bytes that ReadFile returns later. The temporary
            // stream closes at the end of the statement, and nothing checks that the write
            // succeeded. In update mode nothing is compared, so the test passes whatever it
            // renders.
            std::ofstream(GoldenPath(c.file), std::ios::binary) << text;
            continue;
        }
        const auto expected = ReadFile(GoldenPath(c.file));
        // An absent or unreadable file reads as empty and stops the whole test here, leaving the
        // later cases unchecked. For the same reason a golden file can never be empty.
        ASSERT_FALSE(expected.empty()) << "missing golden file " << GoldenPath(c.file);
        // EXPECT rather than ASSERT, so one mismatching report still lets the remaining cases be
        // compared.
        EXPECT_EQ(text, expected);
    }
}

}  // namespace
