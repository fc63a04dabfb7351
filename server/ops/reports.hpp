#pragma once

#include <string>

#include "server/ops/context.hpp"

namespace ops {

// A report answers a data packet (the finished reply body) instead of the usual envelope.
using ReportHandler = std::string (*)(Context& ctx, pugi::xml_node request);

// Account listings and balances (reports_balances.cpp).
std::string ReportChartOfAccounts(Context& ctx, pugi::xml_node request);
std::string ReportOpeningBalances(Context& ctx, pugi::xml_node request);
std::string ReportTrialBalanceWithBalance(Context& ctx, pugi::xml_node request);
std::string ReportTrialBalanceWithoutBalance(Context& ctx, pugi::xml_node request);
std::string ReportBalanceSheet(Context& ctx, pugi::xml_node request);
std::string ReportAccountReceiveable(Context& ctx, pugi::xml_node request);
std::string ReportAccountPayable(Context& ctx, pugi::xml_node request);

// Lists of postings (reports_lines.cpp).
std::string ReportVoucherBook(Context& ctx, pugi::xml_node request);
std::string ReportAccountLedger(Context& ctx, pugi::xml_node request);
std::string ReportCashBook(Context& ctx, pugi::xml_node request);

}  // namespace ops
