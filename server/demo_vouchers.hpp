#pragma once

#include <cstdint>

#include "server/books/audit.hpp"
#include "server/store/database.hpp"

namespace setup {

// About six months of a small trading company's vouchers, ending on the date of `now`: cash
// sales and receipts, cash payments of running costs, and journal vouchers for sales and
// purchases on credit, bank movements, rent and salaries. They go through the same rules and
// audit trail as vouchers entered by users. Needs the demo chart of accounts.
void AddDemoVouchers(store::Transaction& tx, const books::Actor& actor, std::int64_t now);

}  // namespace setup
