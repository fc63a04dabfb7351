#pragma once

#include <map>
#include <string>
#include <vector>

#include <soci/soci.h>

#include "wire/date.hpp"

namespace books {

// Dates are stored as yyyymmdd numbers: ordered like the dates, and readable in the database.
long long DayKey(const wire::Date& date);
wire::Date FromDayKey(long long key);

// A change to an account's movements on one day (negative when postings are taken back).
struct Movement {
    long long accountId = 0;
    long long day = 0;
    long long debit = 0;
    long long credit = 0;
};

// Brings the per-account daily aggregates up to date with `movements`, in the caller's
// transaction: the day's own totals and the running totals of that day and every later day.
void ApplyMovements(soci::session& sql, std::vector<Movement> movements);

// PostgreSQL: the parts `later` and `days` of a WITH that apply the movements in `source`, an
// earlier part of columns a (account), d (day), dd and cc (debit and credit), at most one row per
// account and day and none without a movement.
std::string PostgresqlApplyParts(const std::string& source);

// Recomputes every aggregate from the postings (after a restore, or for new books written
// straight into storage).
void RebuildBalances(soci::session& sql);

struct Totals {
    long long debit = 0;
    long long credit = 0;
};

// Whether the account's opening balance plus everything posted to it, plus the given amounts,
// still fits a 64-bit amount on each side: the most the balance reports ever add up for it.
bool TotalsFit(soci::session& sql, long long accountId, long long addDebit, long long addCredit);
// The same for several accounts at once (account id to what is added): whether every one fits.
bool TotalsFit(soci::session& sql, const std::map<long long, Totals>& added);

}  // namespace books
