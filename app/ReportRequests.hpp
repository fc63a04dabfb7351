#pragma once

#include <string>

#include "app/Datamf.hpp"
#include "report/Catalog.hpp"

namespace app {

// What a report run asks for. Dates are the texts the dialog shows (M/d/yyyy); unused values
// are not sent.
struct ReportParameters {
    std::string from;
    std::string to;
    bool debitVouchers = true;
    bool creditVouchers = true;
    bool journalVouchers = true;
    std::string accountCode;  // the ledger's account, sent as typed
};

// The cash book is always the book of cash in hand.
inline constexpr const char* kCashBookAccount = "1-1-1";

// The report request: the report's root, sessionid, then the children the report takes, in order
// (from, to, dv, cv, jv for the voucher book; from, to, acccode for the ledger and the cash book;
// from, to for the period reports; nothing more for the rest).
std::string BuildReportRequest(const Tdata& data, report::ReportId id, const ReportParameters& parameters);

// The heading label of a ledger: "1-1-2 - Bank".
inline std::string AccountLabel(const std::string& code, const std::string& name) { return code + " - " + name; }

}  // namespace app
