#pragma once

#include <cstddef>
#include <ctime>
#include <functional>
#include <string>

#include "report/Catalog.hpp"
#include "report/Page.hpp"
#include "report/ReportError.hpp"
#include "wire/data_packet.hpp"

namespace report {

// The heading texts a report run fills in: the company of the session, the period of the dialog
// ("11/22/2002 To 12/31/2002") and the ledger's account ("1-1-2 - Bank").
struct Heading {
    std::string companyName;
    std::string companyAddress;  // may hold several lines
    std::string period;
    std::string accountLabel;
};

// Called now and then with the work done and the whole; false stops the work.
using Progress = std::function<bool(std::size_t done, std::size_t total)>;

// Long work the user stopped.
class Cancelled : public ReportError {
public:
    Cancelled() : ReportError("Cancelled.") {}
};

struct ProduceOptions {
    Heading heading;
    std::string producedAt;  // as the footers print it; see FormatProducedAt
    Progress progress;
};

// Lays the data set's rows out on pages with the report's layout. Throws ReportError when a total
// does not fit or a layout element does not match the data, and Cancelled when progress says stop.
ProducedReport Produce(ReportId id, const wire::DataSet& data, const ProduceOptions& options);

// The footers' date and time: "12/13/2026 1:05:09 PM".
std::string FormatProducedAt(const std::tm& local);
std::string ProducedAtNow();

// The period label of a report asked for from `from` to `to`, both as the dialog shows them.
inline std::string PeriodLabel(const std::string& from, const std::string& to) { return from + " To " + to; }

}  // namespace report
