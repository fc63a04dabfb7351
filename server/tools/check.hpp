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
// sub-accounts; the audit trail has gapless ids, a creation entry for every voucher and no voucher
// created twice in one generation of the books (restores start the next), and each voucher
// changed since the latest restore matches its latest entry; no voucher change recorded after the
// closing of a period touches that period.
std::vector<std::string> CheckBooks(store::Database& db);

// The same invariants of the books' own tables, without the audit trail (which backups do not
// hold), in the caller's transaction on `sql`.
std::vector<std::string> CheckBookTables(soci::session& sql);

}  // namespace tools
