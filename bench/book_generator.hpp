#pragma once

#include <string>

namespace bench {

// Makes new books in the SQLite file or PostgreSQL database `target` (which must hold no books):
// the standard chart plus 200 customers, 50 suppliers, 30 expense and 5 income accounts, opening
// balances, and `vouchers` vouchers spread evenly over four years from 1/1/2022 (about 40% cash
// receipts, 30% cash payments, 30% journal vouchers, one to three lines each; seven in ten touch
// the cash in hand account). The vouchers are written straight into storage in large batches,
// numbered in date order, each with the audit entry the service writes for it (made by admin), and
// the aggregates are computed once at the end, so that `check` finds the books sound. The user
// admin gets `adminPassword`.
void GenerateBook(const std::string& target, long long vouchers, const std::string& adminPassword);

}  // namespace bench
