#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "wire/data_packet.hpp"

namespace report {

enum class ReportId {
    VoucherBook,
    ChartOfAccounts,
    AccountLedger,
    CashBook,
    TrialBalanceWithOpenings,
    TrialBalance,
    BalanceSheet,
    AccountsReceivable,
    AccountsPayable,
    OpeningBalances,
};

// What asking for a report takes besides the session.
enum class Parameters { None, Period, VoucherBook, Ledger, CashBook };

struct ReportInfo {
    ReportId id;
    std::string_view name;         // the command-line name: "trial-balance"
    std::string_view title;        // printed title and preview caption: "Trial Balance"
    std::string_view requestRoot;  // the request's root element and the operation's path
    std::string_view role;         // the role the service wants
    std::string_view dataSetName;  // the data set the layout's expressions name
    Parameters parameters;
};

std::span<const ReportInfo> AllReports();
const ReportInfo& Info(ReportId id);
std::optional<ReportId> FindReport(std::string_view name);

// The fields each report's data set declares, in declared order.
std::span<const wire::Field> DeclaredFields(ReportId id);

// Loads a report reply into the report's data set: every declared field bound by name and kind,
// the packet's other fields ignored, the rows as they come. Throws ReportError with the service's
// own error text for an error reply, or naming the field or row that does not fit.
wire::DataSet LoadDataSet(ReportId id, std::string_view replyBody);
// The same, parsing inside the reply's own text, which it takes: a long report is not held twice.
wire::DataSet LoadDataSetInPlace(ReportId id, std::string replyBody);

}  // namespace report
