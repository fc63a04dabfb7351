/*
 * Builds the request of any report from the catalog entry of its id. The entry's root name becomes
 * the element, and its parameter kind decides which children follow the session id.
 */
#include "app/ReportRequests.hpp"

#include "wire/xml_writer.hpp"

namespace app {

std::string BuildReportRequest(const Tdata& data, report::ReportId id, const ReportParameters& parameters) {
    const auto& info = report::Info(id);
    wire::XmlElement request{std::string(info.requestRoot)};
    request.Add("sessionid", data.SessionId());
    // For example, with debit and journal vouchers chosen the request carries dv 1, cv 0, jv 1.
    const auto yesNo = [](bool value) { return std::string(value ? "1" : "0"); };
    // No default case: a kind not listed below adds nothing, and the request holds only the
    // session id.
    switch (info.parameters) {
        case report::Parameters::None: break;
        case report::Parameters::Period: request.Add("from", parameters.from).Add("to", parameters.to); break;
        case report::Parameters::VoucherBook:
            request.Add("from", parameters.from)
                .Add("to", parameters.to)
                .Add("dv", yesNo(parameters.debitVouchers))
                .Add("cv", yesNo(parameters.creditVouchers))
                .Add("jv", yesNo(parameters.journalVouchers));
            break;
        case report::Parameters::Ledger:
            request.Add("from", parameters.from).Add("to", parameters.to).Add("acccode", parameters.accountCode);
            break;
        case report::Parameters::CashBook:
            // The cash book ignores parameters.accountCode and always sends kCashBookAccount.
            request.Add("from", parameters.from).Add("to", parameters.to).Add("acccode", kCashBookAccount);
            break;
    }
    return request.Serialize();
}

}  // namespace app
