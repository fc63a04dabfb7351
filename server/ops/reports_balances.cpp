// The reports that list accounts: the chart, the opening balances and the balance reports. The
// balances come from the per-account running totals, read for all accounts in one statement.
#include <algorithm>
#include <array>
#include <functional>

#include "server/books/balances.hpp"
#include "server/ops/report_support.hpp"
#include "server/ops/reports.hpp"

namespace ops {
namespace {

using wire::Field;
using wire::FieldKind;
using namespace report;

// Given as both ends of the period in AllTimeBalances, so that each account's postedThrough is
// read as covering every posting.
constexpr long long kEndOfTime = 99991231;

// The column list is shared by the balance reports and copied by each caller. Its order must match
// BalanceRow: name, code, then the four amounts.
const std::vector<Field>& BalanceFields() {
    static const std::vector<Field> fields{{"accname", FieldKind::Text, 50}, {"acccode", FieldKind::Text, 50},
                                           {"opendb", FieldKind::Amount, 0},  {"opencr", FieldKind::Amount, 0},
                                           {"cdebit", FieldKind::Amount, 0},  {"ccredit", FieldKind::Amount, 0}};
    return fields;
}

// IsZero lets PeriodBalances drop accounts with neither an opening nor any movement.
struct Balance {
    long long openDebit = 0;
    long long openCredit = 0;
    long long debit = 0;
    long long credit = 0;
    bool IsZero() const { return openDebit == 0 && openCredit == 0 && debit == 0 && credit == 0; }
};

// The opening of the period (opening balance plus everything posted before it, netted to one
// side) and the period's own debits and credits.
Balance PeriodBalance(const LeafAccount& account) {
    const auto& before = account.postedBefore;
    const auto& through = account.postedThrough;
    // Example: opening debit 500, credit 0; before the period, debit 200 and credit 900. The net
    // is 500+200-0-900 = -200, so the row opens with credit 200 and debit 0.
    const long long net = account.openingDebit + before.debit - account.openingCredit - before.credit;
    // postedThrough is treated as cumulative, so the period's own figures are its difference from
    // postedBefore. For example, debits of 350 through the end minus 200 before give 150.
    return {net > 0 ? net : 0, net < 0 ? -net : 0, through.debit - before.debit, through.credit - before.credit};
}

// Opening balance as entered, and everything ever posted.
Balance AllTimeBalance(const LeafAccount& account) {
    // Unlike PeriodBalance, the opening sides are not netted, and nothing is subtracted.
    return {account.openingDebit, account.openingCredit, account.postedThrough.debit, account.postedThrough.credit};
}

std::vector<wire::Value> BalanceRow(const LeafAccount& account, const Balance& b) {
    return {Text(account.name),  Text(account.code), Money(b.openDebit),
            Money(b.openCredit), Money(b.debit),     Money(b.credit)};
}

using Include = std::function<bool(const LeafAccount&)>;

// Trial balances and the balance sheet share this. `include` picks the accounts, and `withTotals`
// appends two columns holding each side's opening plus movement.
std::string PeriodBalances(Context& ctx, pugi::xml_node request, const Include& include, bool withTotals) {
    const Period period = ReadPeriod(request);
    // A copy, so that appending the total columns leaves the shared static list unchanged.
    auto fields = BalanceFields();
    if (withTotals) {
        fields.push_back({"totaldebit", FieldKind::Amount, 0});
        fields.push_back({"totalcredit", FieldKind::Amount, 0});
    }
    auto packet = NewPacket(ctx, std::move(fields));
    for (const auto& account : LeafBalances(ctx.Sql(), period)) {
        if (!include(account)) continue;
        const Balance b = PeriodBalance(account);
        // Accounts with all four figures zero produce no row; AllTimeBalances keeps them.
        if (b.IsZero()) continue;
        auto row = BalanceRow(account, b);
        if (withTotals) {
            // Example: opening credit 200, period debit 150 and credit 75 give totaldebit 0+150 =
            // 150 and totalcredit 200+75 = 275.
            row.push_back(Money(b.openDebit + b.debit));
            row.push_back(Money(b.openCredit + b.credit));
        }
        packet.AddRow(row);
    }
    return packet.Finish();
}

// `option` names the option holding the parent account's code, and `label` is passed along with
// it. Every account LeafBalances returns under that parent is listed, zero rows included.
std::string AllTimeBalances(Context& ctx, const std::string& option, const std::string& label) {
    const std::string parent = OptionAccount(ctx.Sql(), option, label);
    auto packet = NewPacket(ctx, BalanceFields());
    for (const auto& account : LeafBalances(ctx.Sql(), {kEndOfTime, kEndOfTime}, parent)) {
        packet.AddRow(BalanceRow(account, AllTimeBalance(account)));
    }
    return packet.Finish();
}

}  // namespace

// The request is not read. All accounts are loaded and then ordered in memory by ChartOrder on
// their codes.
std::string ReportChartOfAccounts(Context& ctx, pugi::xml_node) {
    auto packet = NewPacket(ctx, {{"acccode", FieldKind::Text, 100},
                                  {"accname", FieldKind::Text, 25},
                                  {"description", FieldKind::Text, 50},
                                  {"acctype", FieldKind::Text, 12}});
    std::vector<std::array<std::string, 4>> accounts;
    std::array<std::string, 4> a;
    // Each fetch overwrites `a`, so a copy of it is pushed for every row.
    auto st = store::RunOnce(ctx.Sql(), "SELECT code, name, description, type FROM accounts", soci::into(a[0]),
                             soci::into(a[1]), soci::into(a[2]), soci::into(a[3]));
    while (st.fetch()) accounts.push_back(a);
    std::sort(accounts.begin(), accounts.end(), [](const auto& x, const auto& y) { return ChartOrder(x[0], y[0]); });
    for (const auto& account : accounts) {
        const std::array<wire::Value, 4> row{Text(account[0]), Text(account[1]), Text(account[2]), Text(account[3])};
        packet.AddRow(row);
    }
    return packet.Finish();
}

// Amounts are shown as entered, with both sides kept, in the order LeafAccounts returns.
std::string ReportOpeningBalances(Context& ctx, pugi::xml_node) {
    auto packet = NewPacket(ctx, {{"accname", FieldKind::Text, 50},
                                  {"acccode", FieldKind::Text, 50},
                                  {"acctype", FieldKind::Text, 12},
                                  {"opendb", FieldKind::Amount, 0},
                                  {"opencr", FieldKind::Amount, 0}});
    for (const auto& a : LeafAccounts(ctx.Sql())) {
        const std::array<wire::Value, 5> row{Text(a.name), Text(a.code), Text(a.type), Money(a.openingDebit),
                                             Money(a.openingCredit)};
        packet.AddRow(row);
    }
    return packet.Finish();
}

std::string ReportTrialBalanceWithBalance(Context& ctx, pugi::xml_node request) {
    return PeriodBalances(ctx, request, [](const LeafAccount&) { return true; }, false);
}

std::string ReportTrialBalanceWithoutBalance(Context& ctx, pugi::xml_node request) {
    // This variant is the one that adds the totaldebit and totalcredit columns.
    return PeriodBalances(ctx, request, [](const LeafAccount&) { return true; }, true);
}

std::string ReportBalanceSheet(Context& ctx, pugi::xml_node request) {
    // Only these three exact type texts are kept; any other type, or other spelling, leaves the
    // account out.
    const auto onBalanceSheet = [](const LeafAccount& a) {
        return a.type == "Asset" || a.type == "Liability" || a.type == "Capital";
    };
    return PeriodBalances(ctx, request, onBalanceSheet, false);
}

std::string ReportAccountReceiveable(Context& ctx, pugi::xml_node) {
    // The option key and its label are fixed texts; the account comes from the company options,
    // not from the request.
    return AllTimeBalances(ctx, "accreceiveable", "accounts receivable");
}

std::string ReportAccountPayable(Context& ctx, pugi::xml_node) {
    return AllTimeBalances(ctx, "accpayable", "accounts payable");
}

}  // namespace ops
