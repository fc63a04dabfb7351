#pragma once

#include <string>
#include <vector>

#include "server/store/database.hpp"

namespace tools {

// Verifies the invariants of the books and returns one message per violation (none when the
// books are sound): every voucher balances and its total is its debits; the daily aggregates
// equal a recomputation from the postings; voucher numbers run from 1 without gaps per kind and
// agree with their counters; the chart keeps its order contract (dense ids, parents first,
// codes as positions, child counts, types inherited) and postings sit on accounts without
// sub-accounts; the audit trail has gapless ids, a creation entry for every voucher, and its
// latest entry for each voucher matches the voucher unless a restore came after it; no voucher
// change recorded after the closing of a period touches that period.
std::vector<std::string> CheckBooks(store::Database& db);

}  // namespace tools
