/*
 * Builds report inputs from text rows and provides the tests' file helpers. Packet encodes rows
 * into a data packet holding one report's declared fields, converting each value by its field's
 * kind. ProduceFromRows feeds that packet through LoadDataSet and Produce, so tests take the same
 * loading path as packet data. LedgerRows and TrialBalanceRows make fixed, repeatable books.
 * TempFolder owns a unique scratch folder for its lifetime, and ReadWholeFile and ParseCsv read
 * back what exporters wrote.
 */
#include "tests/report/report_fixture.hpp"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "wire/data_packet.hpp"

namespace report_test {

std::string Packet(report::ReportId id, const std::vector<RowText>& rows) {
    const auto fields = report::DeclaredFields(id);
    // The writer gets every declared field in declared order, and each row's values line up with
    // it by index.
    wire::DataPacketWriter writer({fields.begin(), fields.end()});
    for (const auto& row : rows) {
        // Values start default-constructed, so a field the row leaves out keeps that default.
        std::vector<wire::Value> values(fields.size());
        for (std::size_t i = 0; i < fields.size(); ++i) {
            const auto found = row.find(fields[i].name);
            if (found == row.end()) continue;
            switch (fields[i].kind) {
                case wire::FieldKind::Text: values[i] = found->second; break;
                case wire::FieldKind::Date: values[i] = wire::Date::ParseWire(found->second); break;
                case wire::FieldKind::Amount:
                    // Negative amounts are accepted, and a blank amount is not taken as zero, so
                    // fixture text reaches the parser as written.
                    values[i] = wire::Amount::Parse(found->second, {.allowNegative = true, .blankIsZero = false});
                    break;
            }
        }
        // A field name that is not declared, such as a misspelt one, throws logic_error instead of
        // being ignored. The check runs per row, before the row is added.
        for (const auto& [name, value] : row) {
            bool declared = false;
            for (const auto& field : fields) declared = declared || field.name == name;
            if (!declared) throw std::logic_error("fixture row names an undeclared field: " + name);
        }
        writer.AddRow(values);
    }
    return writer.Finish();
}

report::ProduceOptions FixtureOptions() {
    report::ProduceOptions options;
    options.heading.companyName = "Crescent Traders";
    options.heading.companyAddress = "12 Mall Road\nGulberg III\nLahore";
    options.heading.period = report::PeriodLabel("1/1/2026", "12/31/2026");
    options.heading.accountLabel = "1-1-2 - Bank Alfalah";
    options.producedAt = "12/13/2026 9:05:00 AM";
    return options;
}

report::ProducedReport ProduceFromRows(report::ReportId id, const std::vector<RowText>& rows,
                                       const report::ProduceOptions& options) {
    return report::Produce(id, report::LoadDataSet(id, Packet(id, rows)), options);
}

std::vector<RowText> LedgerRows(int count) {
    static const char* const kDescriptions[] = {
        "Opening deposit",
        "Cash sales",
        "Paid to Al-Noor Textiles against invoice 4471 for cotton yarn",
        "Electricity bill",
        kUrduAccount,
        "Cheque 000381 cleared",
        "Salaries for the month",
        "Refund",
    };
    std::vector<RowText> rows;
    for (int i = 0; i < count; ++i) {
        // Rows with i % 3 equal to 1 (1, 4, 7, ...) are credits; the other two in every three are
        // debits.
        const bool debit = i % 3 != 1;
        // Amounts from a few rupees to a few lakhs, with and without paisa.
        const long cents = (i * 7919L % 9973L + 1) * (i % 5 == 0 ? 10000 : 37) + (i % 4 == 0 ? 0 : i % 100);
        // Pads the paisa to two digits, so 5 cents becomes 0.05 rather than 0.5.
        const std::string amount = std::to_string(cents / 100) + "." + (cents % 100 < 10 ? "0" : "") +
                                   std::to_string(cents % 100);
        rows.push_back({{"voucherno_", std::string(debit ? "DV-" : "CV-") + std::to_string(101 + i)},
                        {"voucherdate", std::to_string(1 + i * 12 / std::max(count, 1)) + "/" +
                                            std::to_string(1 + i % 28) + "/2026"},
                        {"description", kDescriptions[i % 8]},
                        {"debit", debit ? amount : "0"},
                        {"credit", debit ? "0" : amount}});
    }
    return rows;
}

std::vector<RowText> TrialBalanceRows() {
    struct Account {
        const char* code;
        const char* name;
        const char* debit;
        const char* credit;
    };
    static const Account kAccounts[] = {
        {"1-1-1", "Cash in hand", "184350.75", "0"},
        {"1-1-2", "Bank Alfalah - current account 0132-0045-7781", "2750400", "0"},
        {"1-1-3", kUrduAccount, "915000.5", "0"},
        {"1-2-1", "Accounts receivable - Al-Noor Textiles (Faisalabad)", "1250000", "0"},
        {"1-2-2", "Accounts receivable - Crescent Mills", "87500", "0"},
        {"1-2-3", "Advance to staff", "45000", "0"},
        {"1-3-1", "Stock in trade - cotton yarn", "12345678.9", "0"},
        {"1-3-2", "Stock in trade - finished cloth", "3400000", "0"},
        {"1-4-1", "Furniture and fixtures", "650000", "0"},
        {"1-4-2", "Vehicles", "4200000", "0"},
        {"1-4-3", "Accumulated depreciation", "0", "985000"},
        {"2-1-1", "Accounts payable - Indus Dyeing", "0", "740250"},
        {"2-1-2", "Accounts payable - Karachi Chemicals & Co.", "0", "312800.4"},
        {"2-2-1", "Withholding tax payable", "0", "58400"},
        {"2-2-2", "Sales tax payable", "0", "221900"},
        {"2-3-1", "Short term loan - Meezan Bank", "0", "5000000"},
        {"3-1-1", "Capital - Mr. Tariq Mahmood", "0", "15000000"},
        {"3-1-2", "Drawings", "600000", "0"},
        {"4-1-1", "Sales - cotton yarn", "0", "28750000"},
        {"4-1-2", "Sales - finished cloth", "0", "9120000"},
        {"4-2-1", "Other income", "0", "15000"},
        {"5-1-1", "Purchases - raw cotton", "27660999.5", "0"},
        {"5-1-2", "Carriage inward", "385000", "0"},
        {"5-2-1", "Salaries and wages", "2880000", "0"},
        {"5-2-2", "Rent, rates and taxes", "960000", "0"},
        {"5-2-3", "Electricity, gas and water", "742300", "0"},
        {"5-2-4", "Repairs and maintenance", "118450", "0"},
        {"5-2-5", "Bank charges", "12379.85", "0"},
        {"5-2-6", "Depreciation", "985000", "0"},
        {"5-2-7", "Miscellaneous expenses", "31290.9", "0"},
    };
    std::vector<RowText> rows;
    for (const auto& account : kAccounts) {
        // Opening balances are zero and the period movement equals the totals. Each account has
        // exactly one nonzero side, which the PDF test relies on.
        rows.push_back({{"acccode", account.code},
                        {"accname", account.name},
                        {"opendb", "0"},
                        {"opencr", "0"},
                        {"cdebit", account.debit},
                        {"ccredit", account.credit},
                        {"totaldebit", account.debit},
                        {"totalcredit", account.credit}});
    }
    return rows;
}

TempFolder::TempFolder() {
    // mkdtemp replaces the trailing XXXXXX in place with a unique suffix and creates the folder.
    // The buffer must be writable and end in exactly those six characters.
    std::string pattern = (std::filesystem::temp_directory_path() / "quillmark-report-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
    // path_ is set only once the folder exists. A failed mkdtemp throws from the constructor, so
    // the destructor never runs for it.
    path_ = pattern;
}

TempFolder::~TempFolder() {
    // The error_code overload keeps remove_all from throwing in a destructor; a folder that cannot
    // be removed is left behind.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> TempFolder::Files() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path_)) names.push_back(entry.path().filename().string());
    // Sorting removes directory_iterator's unspecified order, so tests can compare whole vectors.
    std::sort(names.begin(), names.end());
    return names;
}

std::string ReadWholeFile(const std::filesystem::path& path) {
    // Binary mode keeps CRLF and every other byte as written, which the text and CSV comparisons
    // need.
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A quote opens a quoted field only as the field's first character. Inside it, a doubled quote
// adds one quote and a single quote closes the field. Records end only at CRLF, so a lone CR or LF
// stays in the field. For example, a,"b""c" followed by CRLF gives the one record {a, b"c}.
std::vector<std::vector<std::string>> ParseCsv(const std::string& text) {
    std::vector<std::vector<std::string>> records;
    std::vector<std::string> record;
    std::string field;
    bool quoted = false;
    bool fieldStarted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
            continue;
        }
        // A quote after other characters is kept as plain text.
        if (c == '"' && field.empty()) {
            quoted = true;
            fieldStarted = true;
        } else if (c == ',') {
            record.push_back(std::move(field));
            field.clear();
            // Setting fieldStarted after a comma marks a field still pending, so text ending in
            // "a," is rejected below even though field is empty.
            fieldStarted = true;
        } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            record.push_back(std::move(field));
            field.clear();
            records.push_back(std::move(record));
            record.clear();
            fieldStarted = false;
            ++i;
        } else {
            field += c;
            fieldStarted = true;
        }
    }
    if (quoted) throw std::runtime_error("CSV ends inside a quoted field");
    // The text must end right after a CRLF: leftover characters, or a pending field after a comma,
    // mean the last record was never closed. Empty text gives no records.
    if (fieldStarted || !field.empty()) throw std::runtime_error("CSV does not end with CRLF");
    return records;
}

}  // namespace report_test
