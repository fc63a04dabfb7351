#include "server/books/balances.hpp"

#include <algorithm>
#include <map>
#include <string>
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

namespace {

using Merged = std::map<std::pair<long long, long long>, Movement>;

// A statement applies the movements of up to sixteen accounts, one day each: on PostgreSQL each
// statement is a round trip while other saves on these accounts wait. An account moved on two
// days (a voucher changed to another date) has them in separate statements.
void ApplyOnPostgresql(soci::session& sql, const Merged& merged) {
    std::vector<Movement> moves;
    for (const auto& [key, m] : merged) {
        if (m.debit != 0 || m.credit != 0) moves.push_back(m);
    }
    constexpr std::size_t kAccountsPerStatement = 16;
    for (std::size_t first = 0; first < moves.size();) {
        std::size_t last = first + 1;
        while (last < moves.size() && last - first < kAccountsPerStatement &&
               moves[last].accountId != moves[last - 1].accountId) {
            ++last;
        }
        std::string query = "WITH m (a, d, dd, cc) AS (VALUES ";
        for (std::size_t i = first; i < last; ++i) {
            const std::string n = std::to_string(i - first);
            query += (i == first ? "" : ", ") + ("(CAST(:a" + n + " AS BIGINT), CAST(:d" + n + " AS BIGINT), CAST(:b" +
                                                 n + " AS BIGINT), CAST(:c" + n + " AS BIGINT))");
        }
        query += "), " + PostgresqlApplyParts("m") + " SELECT 1";
        int done = 0;
        store::RunKeptWith(sql, query, [&](soci::statement& st) {
            st.exchange(soci::into(done));
            for (std::size_t i = first; i < last; ++i) {
                const std::string n = std::to_string(i - first);
                st.exchange(soci::use(moves[i].accountId, "a" + n));
                st.exchange(soci::use(moves[i].day, "d" + n));
                st.exchange(soci::use(moves[i].debit, "b" + n));
                st.exchange(soci::use(moves[i].credit, "c" + n));
            }
        });
        first = last;
    }
    // Only a change that takes something away can leave a day without movements.
    for (const auto& m : moves) {
        if (m.debit < 0 || m.credit < 0) {
            store::RunKept(sql,
                           "DELETE FROM balance_days WHERE account_id = :a AND day = :d AND debit = 0 AND credit = 0",
                           soci::use(m.accountId), soci::use(m.day));
        }
    }
}

}  // namespace

std::string PostgresqlApplyParts(const std::string& source) {
    // For each account the later days' running totals move, and the day's row is made from the
    // totals before it or has the movements added; the two parts touch different rows. Rows are
    // made in account order, the order every writer takes its row locks in.
    const std::string& m = source;
    return "later AS (UPDATE balance_days b SET cum_debit = b.cum_debit + " + m + ".dd, cum_credit = b.cum_credit + " +
           m + ".cc FROM " + m + " WHERE b.account_id = " + m + ".a AND b.day > " + m + ".d),"
           " days AS (INSERT INTO balance_days (account_id, day, debit, credit, cum_debit, cum_credit)"
           " SELECT " + m + ".a, " + m + ".d, " + m + ".dd, " + m + ".cc,"
           " COALESCE((SELECT p.cum_debit FROM balance_days p WHERE p.account_id = " + m + ".a AND p.day < " + m +
           ".d ORDER BY p.day DESC LIMIT 1), 0) + " + m + ".dd,"
           " COALESCE((SELECT p.cum_credit FROM balance_days p WHERE p.account_id = " + m + ".a AND p.day < " + m +
           ".d ORDER BY p.day DESC LIMIT 1), 0) + " + m + ".cc"
           " FROM " + m + " ORDER BY " + m + ".a"
           " ON CONFLICT (account_id, day) DO UPDATE SET debit = balance_days.debit + EXCLUDED.debit,"
           " credit = balance_days.credit + EXCLUDED.credit, cum_debit = balance_days.cum_debit + EXCLUDED.debit,"
           " cum_credit = balance_days.cum_credit + EXCLUDED.credit)";
}

void ApplyMovements(soci::session& sql, std::vector<Movement> movements) {
    // One change per account and day, in account and day order: concurrent writers then take
    // their row locks in the same order.
    Merged merged;
    for (const auto& m : movements) {
        auto& slot = merged[{m.accountId, m.day}];
        slot.accountId = m.accountId;
        slot.day = m.day;
        slot.debit += m.debit;
        slot.credit += m.credit;
    }
    if (sql.get_backend_name() == "postgresql") {
        ApplyOnPostgresql(sql, merged);
        return;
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
                       soci::use(m.day), soci::use(m.debit), soci::use(m.day), soci::use(m.credit),
                       soci::use(m.debit), soci::use(m.credit), soci::use(m.accountId), soci::use(m.day));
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
    return TotalsFit(sql, {{accountId, {addDebit, addCredit}}});
}

bool TotalsFit(soci::session& sql, const std::map<long long, Totals>& added) {
    // An account's running totals only grow with the day, so its latest ones are its largest.
    // Up to sixteen accounts a statement (a statement text for each count, kept): on PostgreSQL
    // each statement is a round trip while other saves on these accounts wait.
    constexpr std::size_t kAccountsPerStatement = 16;
    bool fit = true;
    for (auto first = added.begin(); first != added.end() && fit;) {
        auto last = first;
        std::vector<long long> ids;
        for (; last != added.end() && ids.size() < kAccountsPerStatement; ++last) ids.push_back(last->first);
        const std::string query =
            "SELECT a.id, a.opening_debit, a.opening_credit,"
            " COALESCE((SELECT b.cum_debit FROM balance_days b WHERE b.account_id = a.id"
            " ORDER BY b.day DESC LIMIT 1), 0),"
            " COALESCE((SELECT b.cum_credit FROM balance_days b WHERE b.account_id = a.id"
            " ORDER BY b.day DESC LIMIT 1), 0)"
            " FROM accounts a WHERE a.id IN (" +
            store::PlaceNames("a", ids.size()) + ")";
        long long id = 0, openingDebit = 0, openingCredit = 0;
        Totals latest;
        store::RunKeptRows(
            sql, query,
            [&](soci::statement& st) {
                st.exchange(soci::into(id));
                st.exchange(soci::into(openingDebit));
                st.exchange(soci::into(openingCredit));
                st.exchange(soci::into(latest.debit));
                st.exchange(soci::into(latest.credit));
                for (std::size_t i = 0; i < ids.size(); ++i) st.exchange(soci::use(ids[i], "a" + std::to_string(i)));
            },
            [&] {
                const Totals& add = added.at(id);
                long long debit = 0;
                long long credit = 0;
                fit = fit && !__builtin_add_overflow(openingDebit, latest.debit, &debit) &&
                      !__builtin_add_overflow(debit, add.debit, &debit) &&
                      !__builtin_add_overflow(openingCredit, latest.credit, &credit) &&
                      !__builtin_add_overflow(credit, add.credit, &credit);
            });
        first = last;
    }
    return fit;
}

}  // namespace books
