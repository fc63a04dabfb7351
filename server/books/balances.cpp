#include "server/books/balances.hpp"

#include <algorithm>
#include <map>
#include <utility>

#include "server/store/kept_statements.hpp"

namespace books {

long long DayKey(const wire::Date& date) {
    return static_cast<long long>(date.Year()) * 10000 + date.Month() * 100 + date.Day();
}

wire::Date FromDayKey(long long key) {
    return wire::Date::FromYmd(static_cast<int>(key / 10000), static_cast<int>(key / 100 % 100),
                               static_cast<int>(key % 100));
}

void ApplyMovements(soci::session& sql, std::vector<Movement> movements) {
    // One change per account and day, in account and day order: concurrent writers then take
    // their row locks in the same order.
    std::map<std::pair<long long, long long>, Movement> merged;
    for (const auto& m : movements) {
        auto& slot = merged[{m.accountId, m.day}];
        slot.accountId = m.accountId;
        slot.day = m.day;
        slot.debit += m.debit;
        slot.credit += m.credit;
    }
    for (const auto& [key, m] : merged) {
        if (m.debit == 0 && m.credit == 0) continue;
        // A new day starts from the running totals of the day before it.
        store::RunKept(sql,
                       "INSERT INTO balance_days (account_id, day, debit, credit, cum_debit, cum_credit)"
                       " SELECT :a, :d, 0, 0,"
                       " COALESCE((SELECT cum_debit FROM balance_days WHERE account_id = :a2 AND day < :d2"
                       " ORDER BY day DESC LIMIT 1), 0),"
                       " COALESCE((SELECT cum_credit FROM balance_days WHERE account_id = :a3 AND day < :d3"
                       " ORDER BY day DESC LIMIT 1), 0)"
                       " ON CONFLICT (account_id, day) DO NOTHING",
                       soci::use(m.accountId), soci::use(m.day), soci::use(m.accountId), soci::use(m.day),
                       soci::use(m.accountId), soci::use(m.day));
        // The day's own movements, and the running totals of that day and every later one.
        store::RunKept(sql,
                       "UPDATE balance_days SET debit = debit + CASE WHEN day = :d THEN CAST(:dd AS BIGINT) ELSE 0 END,"
                       " credit = credit + CASE WHEN day = :d2 THEN CAST(:cc AS BIGINT) ELSE 0 END,"
                       " cum_debit = cum_debit + :dd2, cum_credit = cum_credit + :cc2"
                       " WHERE account_id = :a AND day >= :d3",
                       soci::use(m.day), soci::use(m.debit), soci::use(m.day), soci::use(m.credit), soci::use(m.debit),
                       soci::use(m.credit), soci::use(m.accountId), soci::use(m.day));
        // Only a change that takes something away can leave a day without movements.
        if (m.debit < 0 || m.credit < 0) {
            store::RunKept(sql,
                           "DELETE FROM balance_days WHERE account_id = :a AND day = :d AND debit = 0 AND credit = 0",
                           soci::use(m.accountId), soci::use(m.day));
        }
    }
}

void RebuildBalances(soci::session& sql) {
    sql << "DELETE FROM balance_days";
    sql << "INSERT INTO balance_days (account_id, day, debit, credit, cum_debit, cum_credit)"
           " SELECT account_id, vdate, d, c,"
           " SUM(d) OVER (PARTITION BY account_id ORDER BY vdate ROWS UNBOUNDED PRECEDING),"
           " SUM(c) OVER (PARTITION BY account_id ORDER BY vdate ROWS UNBOUNDED PRECEDING)"
           " FROM (SELECT account_id, vdate, SUM(debit) AS d, SUM(credit) AS c FROM postings"
           " GROUP BY account_id, vdate) AS days"
           " WHERE d <> 0 OR c <> 0";
}

bool TotalsFit(soci::session& sql, long long accountId, long long addDebit, long long addCredit) {
    long long openingDebit = 0;
    long long openingCredit = 0;
    Totals latest;
    store::RunKept(
        sql,
        "SELECT a.opening_debit, a.opening_credit,"
        " COALESCE((SELECT b.cum_debit FROM balance_days b WHERE b.account_id = a.id ORDER BY b.day DESC LIMIT 1), 0),"
        " COALESCE((SELECT b.cum_credit FROM balance_days b WHERE b.account_id = a.id ORDER BY b.day DESC LIMIT 1), 0)"
        " FROM accounts a WHERE a.id = :a",
        soci::use(accountId), soci::into(openingDebit), soci::into(openingCredit), soci::into(latest.debit),
        soci::into(latest.credit));
    long long debit = 0;
    long long credit = 0;
    return !__builtin_add_overflow(openingDebit, latest.debit, &debit) &&
           !__builtin_add_overflow(debit, addDebit, &debit) &&
           !__builtin_add_overflow(openingCredit, latest.credit, &credit) &&
           !__builtin_add_overflow(credit, addCredit, &credit);
}

}  // namespace books
