#include "server/ops/report_support.hpp"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "server/books/balances.hpp"
#include "server/store/kept_statements.hpp"
#include "wire/error.hpp"

namespace ops::report {
namespace {

long long ReadDay(pugi::xml_node request, const char* element, const char* label) {
    const std::string text = Trim(ReadRequired(request, element));
    try {
        return books::DayKey(wire::Date::ParseWire(text));
    } catch (const wire::WireError& e) {
        throw Refusal(std::string("The ") + label + " date " + e.what());
    }
}

}  // namespace

Period ReadPeriod(pugi::xml_node request) {
    Period period{ReadDay(request, "from", "From"), ReadDay(request, "to", "To")};
    if (period.from > period.to) {
        throw Refusal("The period is empty: the From date " + books::FromDayKey(period.from).ToWire() +
                      " is after the To date " + books::FromDayKey(period.to).ToWire() + ".");
    }
    return period;
}

namespace {

void SortByChart(std::vector<LeafAccount>& accounts) {
    std::stable_sort(accounts.begin(), accounts.end(),
                     [](const LeafAccount& x, const LeafAccount& y) { return ChartOrder(x.code, y.code); });
}

// The day a week before the day key `day`, as a key; 0, before every day, near the calendar's
// start. `day` need not be a real date: a key one past a month's last day stands for the next day.
int WeekBefore(int day) {
    const auto date = wire::Date::FromYmd(day / 10000, day / 100 % 100, 1);
    const std::chrono::year_month_day week{date.ToDays() + std::chrono::days{day % 100 - 1 - 7}};
    if (static_cast<int>(week.year()) < 1) return 0;
    return static_cast<int>(week.year()) * 10000 + static_cast<int>(static_cast<unsigned>(week.month())) * 100 +
           static_cast<int>(static_cast<unsigned>(week.day()));
}

// A key at most `day`, about a month before it: a day key less 100 is the same day of the month
// before (or a bound a little later, in January or past the month's end).
int MonthBefore(int day) { return std::max(0, day - 100); }

// A row's debit and credit totals as one text, "debit credit", or nothing when the account has
// no row before the day.
books::Totals ParsePairedTotals(const std::string& text, soci::indicator indicator) {
    books::Totals totals;
    if (indicator == soci::i_null) return totals;
    const char* end = text.data() + text.size();
    const auto debit = std::from_chars(text.data(), end, totals.debit);
    if (debit.ec != std::errc() || debit.ptr == end || *debit.ptr != ' ' ||
        std::from_chars(debit.ptr + 1, end, totals.credit).ptr != end) {
        throw std::runtime_error("Unreadable running totals \"" + text + "\"");
    }
    return totals;
}

constexpr const char* kLeavesUnder = " FROM accounts a WHERE a.child_count = 0"
                                     " AND (:all = 1 OR a.code = :c OR a.code LIKE :p) ORDER BY a.id";

}  // namespace

std::vector<LeafAccount> LeafAccounts(soci::session& sql, const std::string& code) {
    std::vector<LeafAccount> accounts;
    LeafAccount a;
    const std::string prefix = code + "-%";
    const int all = code.empty() ? 1 : 0;
    auto st = store::RunOnce(sql, std::string("SELECT a.id, a.code, a.name, a.type, a.opening_debit, a.opening_credit") +
                                      kLeavesUnder,
                             soci::use(all), soci::use(code), soci::use(prefix), soci::into(a.id), soci::into(a.code),
                             soci::into(a.name), soci::into(a.type), soci::into(a.openingDebit),
                             soci::into(a.openingCredit));
    while (st.fetch()) accounts.push_back(a);
    SortByChart(accounts);
    return accounts;
}

std::vector<LeafAccount> LeafBalances(soci::session& sql, const Period& period, const std::string& code) {
    // The latest running totals before and through a day: each account's last aggregate row
    // before it, found with one index lookup per side.
    const bool postgresql = sql.get_backend_name() == "postgresql";
    std::string query;
    if (postgresql) {
        // PostgreSQL reads every entry of the index page it lands on up to the lower bound of the
        // day, a few hundred for an account without one. So the week before the bound is looked
        // in first, then the month before that week, and the whole history only when both hold
        // nothing (a later branch of UNION ALL does not run once LIMIT has its row).
        const auto latest = [](const char* comparison, const std::string& day) {
            const std::string branch = "(SELECT cum_debit, cum_credit FROM balance_days WHERE account_id = a.id AND day ";
            return "LEFT JOIN LATERAL (SELECT cum_debit, cum_credit FROM (" + branch + comparison + " :" + day +
                   "1 AND day >= :" + day + "w1 ORDER BY day DESC LIMIT 1) UNION ALL " + branch + "< :" + day +
                   "w2 AND day >= :" + day + "m1 ORDER BY day DESC LIMIT 1) UNION ALL " + branch + "< :" + day +
                   "m2 ORDER BY day DESC LIMIT 1)) latest LIMIT 1)";
        };
        query = "SELECT a.id, a.code, a.name, a.type, a.opening_debit, a.opening_credit,"
                " COALESCE(b.cum_debit, 0), COALESCE(b.cum_credit, 0), COALESCE(t.cum_debit, 0), COALESCE(t.cum_credit, 0)"
                " FROM accounts a " +
                latest("<", "f") + " b ON TRUE " + latest("<=", "t") +
                " t ON TRUE"
                " WHERE a.child_count = 0 AND (:all = 1 OR a.code = :c OR a.code LIKE :p) ORDER BY a.id";
    } else {
        // SQLite has no lateral join and a scalar sub-query gives one value, so the row's two
        // totals come as one text; a sub-query per total made two lookups of the same row.
        const auto latest = [](const char* comparison, const char* day) {
            return std::string(", (SELECT b.cum_debit || ' ' || b.cum_credit FROM balance_days b"
                               " WHERE b.account_id = a.id AND b.day ") +
                   comparison + " :" + day + " ORDER BY b.day DESC LIMIT 1)";
        };
        query = "SELECT a.id, a.code, a.name, a.type, a.opening_debit, a.opening_credit" + latest("<", "f1") +
                latest("<=", "t1") + kLeavesUnder;
    }
    std::vector<LeafAccount> accounts;
    LeafAccount a;
    const std::string prefix = code + "-%";
    const int all = code.empty() ? 1 : 0;
    // Days go as INTEGER, the column's own type, which the index compares without conversion.
    const int from = static_cast<int>(period.from), to = static_cast<int>(period.to);
    const int fromWeek = WeekBefore(from), toWeek = WeekBefore(to + 1);
    const int fromMonth = MonthBefore(fromWeek), toMonth = MonthBefore(toWeek);
    std::string before, through;
    soci::indicator beforeFound = soci::i_ok, throughFound = soci::i_ok;
    const auto bind = [&](soci::statement& st) {
        st.exchange(soci::into(a.id));
        st.exchange(soci::into(a.code));
        st.exchange(soci::into(a.name));
        st.exchange(soci::into(a.type));
        st.exchange(soci::into(a.openingDebit));
        st.exchange(soci::into(a.openingCredit));
        if (postgresql) {
            st.exchange(soci::into(a.postedBefore.debit));
            st.exchange(soci::into(a.postedBefore.credit));
            st.exchange(soci::into(a.postedThrough.debit));
            st.exchange(soci::into(a.postedThrough.credit));
        } else {
            st.exchange(soci::into(before, beforeFound));
            st.exchange(soci::into(through, throughFound));
        }
        st.exchange(soci::use(from, "f1"));
        st.exchange(soci::use(to, "t1"));
        if (postgresql) {
            st.exchange(soci::use(fromWeek, "fw1"));
            st.exchange(soci::use(fromWeek, "fw2"));
            st.exchange(soci::use(fromMonth, "fm1"));
            st.exchange(soci::use(fromMonth, "fm2"));
            st.exchange(soci::use(toWeek, "tw1"));
            st.exchange(soci::use(toWeek, "tw2"));
            st.exchange(soci::use(toMonth, "tm1"));
            st.exchange(soci::use(toMonth, "tm2"));
        }
        st.exchange(soci::use(all, "all"));
        st.exchange(soci::use(code, "c"));
        st.exchange(soci::use(prefix, "p"));
    };
    // Kept prepared: its planning alone cost PostgreSQL a tenth of a trial balance.
    store::RunKeptRows(sql, query, bind, [&] {
        if (!postgresql) {
            a.postedBefore = ParsePairedTotals(before, beforeFound);
            a.postedThrough = ParsePairedTotals(through, throughFound);
        }
        accounts.push_back(a);
    });
    SortByChart(accounts);
    return accounts;
}

std::string OptionAccount(soci::session& sql, const std::string& option, const std::string& label) {
    std::string code;
    sql << "SELECT value FROM options WHERE name = :n", soci::use(option), soci::into(code);
    if (!sql.got_data() || code.empty()) {
        throw Refusal("The " + label + " account is not set in the company options.");
    }
    RequireAccount(sql, code);
    return code;
}

void RequireAccount(soci::session& sql, const std::string& code) {
    int count = 0;
    sql << "SELECT COUNT(*) FROM accounts WHERE code = :c", soci::use(code), soci::into(count);
    if (count == 0) throw Refusal("There is no account with the code \"" + code + "\".");
}

namespace {

// Compares two positions of account codes as numbers of any length: leading zeros and any
// character that is not a digit do not count.
int ComparePositions(std::string_view a, std::string_view b) {
    const auto significant = [](std::string_view s) {
        std::size_t first = s.size(), count = 0;
        for (std::size_t i = 0; i != s.size(); ++i) {
            if (s[i] < '0' || s[i] > '9' || (count == 0 && s[i] == '0')) continue;
            if (count++ == 0) first = i;
        }
        return std::pair{count, first};
    };
    auto [lengthA, i] = significant(a);
    auto [lengthB, j] = significant(b);
    if (lengthA != lengthB) return lengthA < lengthB ? -1 : 1;
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    for (std::size_t left = lengthA; left != 0; --left, ++i, ++j) {
        while (!isDigit(a[i])) ++i;
        while (!isDigit(b[j])) ++j;
        if (a[i] != b[j]) return a[i] < b[j] ? -1 : 1;
    }
    return 0;
}

}  // namespace

bool ChartOrder(const std::string& a, const std::string& b) {
    // Codes are positions joined by hyphens; compare them position by position, in place: the
    // chart sort runs for every report.
    std::string_view restA = a, restB = b;
    for (;;) {
        const std::size_t endA = std::min(restA.find('-'), restA.size());
        const std::size_t endB = std::min(restB.find('-'), restB.size());
        if (const int c = ComparePositions(restA.substr(0, endA), restB.substr(0, endB)); c != 0) return c < 0;
        const bool moreA = endA != restA.size(), moreB = endB != restB.size();
        if (!moreA || !moreB) return !moreA && moreB;
        restA.remove_prefix(endA + 1);
        restB.remove_prefix(endB + 1);
    }
}

wire::DataPacketWriter NewPacket(Context& ctx, std::vector<wire::Field> fields) {
    return wire::DataPacketWriter(std::move(fields), ctx.reportOutput, ctx.settings.reportPieceBytes);
}

wire::Value Money(long long cents) { return wire::Amount::FromCents(cents); }
wire::Value Text(std::string text) { return wire::Value(std::move(text)); }

}  // namespace ops::report
