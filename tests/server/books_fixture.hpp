#pragma once

#include <string>
#include <vector>

#include "tests/server/server_fixture.hpp"
#include "wire/data_packet.hpp"

namespace server_test {

// One voucher line as the client sends it: code, description, then the amount texts (one for
// debit and credit vouchers, debit and credit for journal vouchers).
// Request values in order (a vector, so that tables of requests can keep them).
using Params = std::vector<std::pair<std::string, std::string>>;

struct VoucherLine {
    VoucherLine(std::string c, std::string d, std::string a, std::string cr = {})
        : code(std::move(c)), description(std::move(d)), amount(std::move(a)), credit(std::move(cr)) {}
    std::string code;
    std::string description;
    std::string amount;
    std::string credit;  // journal vouchers only
};

// Fresh books with vouchers and reports at hand. The standard chart's accounts without
// sub-accounts: 1-1-1 cash in hand, 1-1-2 cash at bank, 1-2 receivable, 2-1 payable, 3 capital,
// 4 income, 5 expenses.
class BooksTest : public ServerTest {
protected:
    // kind "dv", "cv" or "jv"; `number` non-empty makes it a modify request.
    static wire::XmlElement VoucherRequest(const std::string& session, const std::string& kind,
                                           const std::string& date, const std::string& description,
                                           const std::vector<VoucherLine>& lines, const std::string& number = {});
    pugi::xml_document Save(const std::string& kind, const std::string& date, const std::string& description,
                            const std::vector<VoucherLine>& lines, const std::string& number = {});
    // Saves and returns the new voucher's number; fails the test when refused.
    std::string Saved(const std::string& kind, const std::string& date, const std::string& description,
                      const std::vector<VoucherLine>& lines);

    struct FetchedLine {
        std::string code, name, description, debit, credit;
        bool operator==(const FetchedLine&) const = default;
    };
    std::vector<FetchedLine> Fetch(const std::string& kind, const std::string& number);

    // The raw reply of a report request: root = path without "/", children after sessionid.
    std::string ReportBody(const std::string& root, const Params& fields, const std::string& session = {});
    // The report loaded the way the client loads it, into exactly these declared fields.
    wire::DataSet Report(const std::string& root, const Params& fields, const std::vector<wire::Field>& declared);

    std::string TextAt(const wire::DataSet& set, std::size_t row, const char* field);
    std::string AmountAt(const wire::DataSet& set, std::size_t row, const char* field);
};

// The declared fields of the client's report data sets.
namespace datasets {
const std::vector<wire::Field>& ChartOfAccounts();
const std::vector<wire::Field>& VoucherBook();
const std::vector<wire::Field>& Ledger();
const std::vector<wire::Field>& CashBook();
const std::vector<wire::Field>& OpeningBalances();
const std::vector<wire::Field>& Balances();  // trial balance with openings, balance sheet, receivable, payable
const std::vector<wire::Field>& TrialBalance();  // Balances() and the two totals
}  // namespace datasets

}  // namespace server_test
