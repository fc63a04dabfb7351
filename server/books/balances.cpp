#include "server/books/balances.hpp"

#include <algorithm>
#include <map>
#include <utility>

namespace books {
namespace {

Totals LastCumulative(soci::session& sql, const char* query, long long accountId, long long day) {
    Totals totals;
    soci::indicator debitInd = soci::i_ok;
    soci::indicator creditInd = soci::i_ok;
    sql << query, soci::use(accountId), soci::use(day), soci::into(totals.debit, debitInd),
        soci::into(totals.credit, creditInd);
    if (!sql.got_data()) return {};
    return totals;
}

}  // namespace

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
        sql << "INSERT INTO balance_days (account_id, day, debit, credit, cum_debit, cum_credit)"
               " SELECT :a, :d, 0, 0,"
               " COALESCE((SELECT cum_debit FROM balance_days WHERE account_id = :a2 AND day < :d2"
               " ORDER BY day DESC LIMIT 1), 0),"
               " COALESCE((SELECT cum_credit FROM balance_days WHERE account_id = :a3 AND day < :d3"
               " ORDER BY day DESC LIMIT 1), 0)"
               " ON CONFLICT (account_id, day) DO NOTHING",
            soci::use(m.accountId), soci::use(m.day), soci::use(m.accountId), soci::use(m.day),
            soci::use(m.accountId), soci::use(m.day);
        sql << "UPDATE balance_days SET debit = debit + :dd, credit = credit + :cc"
               " WHERE account_id = :a AND day = :d",
            soci::use(m.debit), soci::use(m.credit), soci::use(m.accountId), soci::use(m.day);
        sql << "UPDATE balance_days SET cum_debit = cum_debit + :dd, cum_credit = cum_credit + :cc"
               " WHERE account_id = :a AND day >= :d",
            soci::use(m.debit), soci::use(m.credit), soci::use(m.accountId), soci::use(m.day);
        sql << "DELETE FROM balance_days WHERE account_id = :a AND day = :d AND debit = 0 AND credit = 0",
            soci::use(m.accountId), soci::use(m.day);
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
    sql << "SELECT opening_debit, opening_credit FROM accounts WHERE id = :a", soci::use(accountId),
        soci::into(openingDebit), soci::into(openingCredit);
    const Totals latest = PostedThrough(sql, accountId, DayKey(wire::Date::FromYmd(9999, 12, 31)));
    long long debit = 0;
    long long credit = 0;
    return !__builtin_add_overflow(openingDebit, latest.debit, &debit) &&
           !__builtin_add_overflow(debit, addDebit, &debit) &&
           !__builtin_add_overflow(openingCredit, latest.credit, &credit) &&
           !__builtin_add_overflow(credit, addCredit, &credit);
}

Totals PostedThrough(soci::session& sql, long long accountId, long long day) {
    return LastCumulative(sql,
                          "SELECT cum_debit, cum_credit FROM balance_days WHERE account_id = :a AND day <= :d"
                          " ORDER BY day DESC LIMIT 1",
                          accountId, day);
}

}  // namespace books
