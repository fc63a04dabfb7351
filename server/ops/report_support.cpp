#include "server/ops/report_support.hpp"

#include <algorithm>

#include "server/books/balances.hpp"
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

std::vector<LeafAccount> LeafAccounts(soci::session& sql, const std::string& code) {
    std::vector<LeafAccount> accounts;
    LeafAccount a;
    const std::string prefix = code + "-%";
    const int all = code.empty() ? 1 : 0;
    soci::statement st = (sql.prepare << "SELECT id, code, name, type, opening_debit, opening_credit FROM accounts"
                                         " WHERE child_count = 0 AND (:all = 1 OR code = :c OR code LIKE :p)"
                                         " ORDER BY id",
                          soci::use(all), soci::use(code), soci::use(prefix), soci::into(a.id),
                          soci::into(a.code), soci::into(a.name), soci::into(a.type), soci::into(a.openingDebit),
                          soci::into(a.openingCredit));
    st.execute();
    while (st.fetch()) accounts.push_back(a);
    std::stable_sort(accounts.begin(), accounts.end(),
                     [](const LeafAccount& x, const LeafAccount& y) { return ChartOrder(x.code, y.code); });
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

bool ChartOrder(const std::string& a, const std::string& b) {
    // Codes are positions joined by hyphens; compare them position by position as numbers.
    const auto positions = [](const std::string& code) {
        std::vector<long long> out;
        long long value = 0;
        for (char c : code) {
            if (c == '-') {
                out.push_back(value);
                value = 0;
            } else if (c >= '0' && c <= '9') {
                value = value * 10 + (c - '0');
            }
        }
        out.push_back(value);
        return out;
    };
    return positions(a) < positions(b);
}

wire::Value Money(long long cents) { return wire::Amount::FromCents(cents); }
wire::Value Text(std::string text) { return wire::Value(std::move(text)); }

}  // namespace ops::report
