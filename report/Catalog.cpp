/*
 * Holds the fixed table of reports and each report's declared data-set fields, and loads service
 * replies into those fields. kReports gives each report its command-line name, title, request
 * root, role, data set name and parameter kind. FieldsOf builds one report's field list, and
 * AllFields caches every list once, in kReports order, so a report's table index also indexes its
 * fields. Info and DeclaredFields both go through IndexOf, which throws ReportError for an id
 * missing from the table. Both loaders turn a WireError into a ReportError that carries the same
 * text.
 */
#include "report/Catalog.hpp"

#include <array>
#include <string>
#include <vector>

#include "report/ReportError.hpp"
#include "wire/error.hpp"

namespace report {
namespace {

using wire::Field;
using wire::FieldKind;

// Position matters because AllFields builds its lists by index into this array. Two entries share
// the title "Trial Balance" and the role REPORT_TRIAL_BALANCE but differ in name, request root and
// data set, so only the name tells them apart in FindReport.
constexpr std::array kReports{
    ReportInfo{ReportId::VoucherBook, "voucher-book", "Voucher Book", "ReportVoucherBook", "REPORT_VOUCHER_BOOK",
               "ClientDataSet2", Parameters::VoucherBook},
    ReportInfo{ReportId::ChartOfAccounts, "chart-of-accounts", "Chart of Accounts", "ReportChartOfAccounts",
               "REPORT_CHART_OF_ACCOUNTS", "ClientDataSet1", Parameters::None},
    ReportInfo{ReportId::AccountLedger, "account-ledger", "Account Ledger", "ReportAccountLedger",
               "REPORT_ACCOUNT_LEDGER", "ClientDataSet3", Parameters::Ledger},
    ReportInfo{ReportId::CashBook, "cash-book", "Cash Book", "ReportCashBook", "REPORT_CASH_BOOK", "ClientDataSet4",
               Parameters::CashBook},
    ReportInfo{ReportId::TrialBalanceWithOpenings, "trial-balance-with-openings", "Trial Balance",
               "ReportTrialBalanceWithBalance", "REPORT_TRIAL_BALANCE", "ClientDataSet9", Parameters::Period},
    ReportInfo{ReportId::TrialBalance, "trial-balance", "Trial Balance", "ReportTrialBalanceWithoutBalance",
               "REPORT_TRIAL_BALANCE", "ClientDataSet10", Parameters::Period},
    ReportInfo{ReportId::BalanceSheet, "balance-sheet", "Balance Sheet", "ReportBalanceSheet", "REPORT_BALANCE_SHEET",
               "ClientDataSet8", Parameters::Period},
    ReportInfo{ReportId::AccountsReceivable, "accounts-receivable", "Accounts Receivable", "ReportAccountReceiveable",
               "REPORT_ACCOUNTS_RECEIVEABLE", "ClientDataSet7", Parameters::None},
    ReportInfo{ReportId::AccountsPayable, "accounts-payable", "Accounts Payable", "ReportAccountPayable",
               "REPORT_ACCOUNTS_PAYABLE", "ClientDataSet6", Parameters::None},
    ReportInfo{ReportId::OpeningBalances, "opening-balances", "Opening Balances", "ReportOpeningBalances",
               "REPORT_OPENING_BALANCES", "ClientDataSet5", Parameters::None},
};

// Only text fields carry a width; DateField and Money always pass 0.
Field Text(const char* name, int width) { return Field{name, FieldKind::Text, width}; }
Field DateField(const char* name) { return Field{name, FieldKind::Date, 0}; }
Field Money(const char* name) { return Field{name, FieldKind::Amount, 0}; }

// Shared by the balance-style reports: the account's name and code, then four amount columns.
std::vector<Field> BalanceFields() {
    return {Text("accname", 50), Text("acccode", 50), Money("opendb"), Money("opencr"), Money("cdebit"),
            Money("ccredit")};
}

// Returns fields in declared order, which DeclaredFields hands to the packet reader and to
// expression compilation. An id that no case covers yields an empty list.
std::vector<Field> FieldsOf(ReportId id) {
    switch (id) {
        case ReportId::ChartOfAccounts:
            return {Text("acccode", 100), Text("accname", 25), Text("description", 50), Text("acctype", 12)};
        case ReportId::VoucherBook:
            return {Text("voucher_", 100), DateField("voucherdate"), Text("accname", 85), Money("debit"),
                    Money("credit"),        Text("description", 50),  Text("acccode", 0)};
        case ReportId::AccountLedger:
            return {DateField("voucherdate"), Money("debit"), Money("credit"), Text("description", 50),
                    Text("voucherno_", 50)};
        case ReportId::CashBook:
            return {DateField("voucherdate"), Money("debit"), Money("credit"), Text("description", 50),
                    Text("voucherno_", 50), Text("accname", 50)};
        case ReportId::OpeningBalances:
            return {Text("accname", 50), Text("acccode", 50), Text("acctype", 12), Money("opendb"), Money("opencr")};
        case ReportId::AccountsPayable:
        case ReportId::AccountsReceivable:
        case ReportId::BalanceSheet:
        case ReportId::TrialBalanceWithOpenings:
            return BalanceFields();
        // The first six fields match BalanceFields, followed by two more amount columns.
        case ReportId::TrialBalance: {
            auto fields = BalanceFields();
            fields.push_back(Money("totaldebit"));
            fields.push_back(Money("totalcredit"));
            return fields;
        }
    }
    return {};
}

const std::array<std::vector<Field>, kReports.size()>& AllFields() {
    // A function-local static is built on the first call, once even with concurrent callers, and
    // kept for the program's life, so spans returned by DeclaredFields stay valid.
    static const auto fields = [] {
        std::array<std::vector<Field>, kReports.size()> all;
        for (std::size_t i = 0; i < kReports.size(); ++i) all[i] = FieldsOf(kReports[i].id);
        return all;
    }();
    return fields;
}

// Linear scan over the ten entries. It throws rather than returning a sentinel, so Info and
// DeclaredFields never index out of range.
std::size_t IndexOf(ReportId id) {
    for (std::size_t i = 0; i < kReports.size(); ++i) {
        if (kReports[i].id == id) return i;
    }
    throw ReportError("Unknown report.");
}

}  // namespace

std::span<const ReportInfo> AllReports() { return kReports; }

const ReportInfo& Info(ReportId id) { return kReports[IndexOf(id)]; }

// Exact, case-sensitive match on the command-line name; an unknown name gives nothing.
std::optional<ReportId> FindReport(std::string_view name) {
    for (const auto& info : kReports) {
        if (info.name == name) return info.id;
    }
    return std::nullopt;
}

std::span<const wire::Field> DeclaredFields(ReportId id) { return AllFields()[IndexOf(id)]; }

// Rewraps any WireError as a ReportError with the same message, so report-level callers catch a
// single error type.
wire::DataSet LoadDataSet(ReportId id, std::string_view replyBody) {
    try {
        return wire::ReadDataPacket(replyBody, DeclaredFields(id));
    } catch (const wire::WireError& e) {
        throw ReportError(e.what());
    }
}

// The body is taken by value and moved into the in-place reader, so a caller passing an rvalue
// never copies the reply.
wire::DataSet LoadDataSetInPlace(ReportId id, std::string replyBody) {
    try {
        return wire::ReadDataPacketInPlace(std::move(replyBody), DeclaredFields(id));
    } catch (const wire::WireError& e) {
        throw ReportError(e.what());
    }
}

}  // namespace report
