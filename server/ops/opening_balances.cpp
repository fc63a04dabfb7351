/*
 * Reads and replaces the opening debit and credit of accounts that have no sub-accounts. The
 * update loads every account once into a map keyed by code. It checks each request row against
 * that map, refusing unknown codes, parent accounts, repeated codes and bad amounts. Only after
 * every row has passed does it compare each row with the stored balance, check that the books are
 * open and that the totals fit, and write all rows through one prepared statement. It then records
 * the accounts whose balance changed in the audit trail. The read lists leaf accounts in id order,
 * with amounts as two-decimal text.
 */
#include "server/ops/opening_balances.hpp"

#include <map>
#include <vector>

#include "server/books/audit.hpp"
#include "server/books/balances.hpp"
#include "server/books/closing.hpp"
#include "wire/amount.hpp"
#include "wire/error.hpp"
#include "wire/reply.hpp"

namespace ops {
namespace {

// One account as the update sees it: hasChildren bars it from carrying a balance, and seen records
// that an earlier request row already named it.
struct Target {
    long long id = 0;
    bool hasChildren = false;
    bool seen = false;
};

struct Change {
    long long id;
    long long debitCents;
    long long creditCents;
    std::string code;
};

// The single Target is reused as the fetch buffer, so hasChildren is set afresh for each row and
// seen stays false in every loaded entry.
std::map<std::string, Target> LoadTargets(store::Transaction& tx) {
    std::map<std::string, Target> targets;
    std::string code;
    Target target;
    int children = 0;
    soci::statement st = (tx.Sql().prepare << "SELECT code, id, child_count FROM accounts",
                          soci::into(code), soci::into(target.id), soci::into(children));
    st.execute();
    while (st.fetch()) {
        target.hasChildren = children > 0;
        targets[code] = target;
    }
    return targets;
}

// Negative amounts are refused and a blank box reads as zero, so a row with only a debit gets a
// credit of 0; the wire error's text is kept in the refusal.
wire::Amount ParseAmount(const std::string& text, const std::string& what, const std::string& code) {
    try {
        return wire::Amount::Parse(text, {.allowNegative = false, .blankIsZero = true});
    } catch (const wire::WireError& e) {
        throw Refusal("The " + what + " of account " + code + " is not a valid amount: " + e.what());
    }
}

// Checks one row; returns nothing for the client's trailing blank row.
std::optional<Change> CheckRow(pugi::xml_node row, std::map<std::string, Target>& targets) {
    const std::string code = Trim(ReadOptional(row, "acccode"));
    const std::string debit = ReadOptional(row, "opendb");
    const std::string credit = ReadOptional(row, "opencr");
    // A codeless row is skipped only when both amounts are blank after trimming: opendb " " with
    // opencr "" gives nothing, while opendb "5" is refused.
    if (code.empty()) {
        if (Trim(debit).empty() && Trim(credit).empty()) return std::nullopt;
        throw Refusal("An opening balance row has amounts but no account code.");
    }
    const auto it = targets.find(code);
    if (it == targets.end()) throw Refusal("There is no account with the code \"" + code + "\".");
    if (it->second.hasChildren) {
        throw Refusal("Account " + code +
                      " has sub-accounts; only accounts without sub-accounts carry opening balances.");
    }
    // The flag is set on the caller's map, so the second row naming the same code is refused even
    // when its amounts match the first.
    if (it->second.seen) throw Refusal("Account " + code + " is listed twice.");
    it->second.seen = true;
    return Change{it->second.id, ParseAmount(debit, "opening debit", code).Cents(),
                  ParseAmount(credit, "opening credit", code).Cents(), code};
}

// "1-1-1 debit 5000.00 credit 0.00", a line of the audit trail.
std::string Describe(const std::string& code, long long debit, long long credit) {
    return code + " debit " + wire::Amount::FromCents(debit).ToFixed2() + " credit " +
           wire::Amount::FromCents(credit).ToFixed2() + "\n";
}

}  // namespace

// Only leaf accounts (child_count = 0) are listed, the same set the update accepts, with cents
// shown as fixed two-decimal text.
void GetOpeningBalances(Context& ctx, pugi::xml_node, wire::XmlElement& reply) {
    auto& list = reply.AddGroup("Accounts");
    std::string code;
    std::string name;
    std::string type;
    long long debit = 0;
    long long credit = 0;
    soci::statement st = (ctx.Sql().prepare << "SELECT code, name, type, opening_debit, opening_credit"
                                               " FROM accounts WHERE child_count = 0 ORDER BY id",
                          soci::into(code), soci::into(name), soci::into(type), soci::into(debit),
                          soci::into(credit));
    st.execute();
    while (st.fetch()) {
        list.AddGroup("Account")
            .Add("acccode", code)
            .Add("accname", name)
            .Add("acctype", type)
            .Add("opendb", wire::Amount::FromCents(debit).ToFixed2())
            .Add("opencr", wire::Amount::FromCents(credit).ToFixed2());
    }
}

// Every row is checked before anything changes, so one bad row leaves all balances as they were.
void UpdateOpeningBalances(Context& ctx, pugi::xml_node request, wire::XmlElement&) {
    // Account creation takes the same lock, so no account gains a sub-account between the check
    // that it has none and the saving of its opening balance.
    ctx.tx.Lock("account");
    auto targets = LoadTargets(ctx.tx);
    std::vector<Change> changes;
    for (auto row : wire::ListItems(request, "Accounts", "Account")) {
        if (auto change = CheckRow(row, targets)) changes.push_back(*change);
    }
    std::string before, after;  // the accounts whose balance changes, for the audit trail
    for (const auto& change : changes) {
        // The account's new opening balance replaces its old one, so the old one is not counted.
        long long oldDebit = 0;
        long long oldCredit = 0;
        ctx.Sql() << "SELECT opening_debit, opening_credit FROM accounts WHERE id = :id", soci::use(change.id),
            soci::into(oldDebit), soci::into(oldCredit);
        const bool differs = change.debitCents != oldDebit || change.creditCents != oldCredit;
        // Only a change of amount needs the opening balances to be open, so resending an unchanged
        // balance passes even when they are closed.
        if (differs) books::RequireOpeningBalancesOpen(ctx.Sql());
        // TotalsFit gets the difference from the stored balance: an old debit of 5000 and a new
        // one of 7000 add 2000 cents. This refusal, like the others, comes before any UPDATE runs.
        if (!books::TotalsFit(ctx.Sql(), change.id, change.debitCents - oldDebit, change.creditCents - oldCredit)) {
            throw Refusal("The opening balance of account " + change.code +
                          " is too large: with the account's postings it is more than the books can hold.");
        }
        // Unchanged rows stay out of the audit text but still reach the update loop below, which
        // writes their same values again.
        if (oldDebit == change.debitCents && oldCredit == change.creditCents) continue;
        before += Describe(change.code, oldDebit, oldCredit);
        after += Describe(change.code, change.debitCents, change.creditCents);
    }
    Change current{0, 0, 0, {}};
    // The statement is bound to current's fields, so assigning each change to current before
    // execute(true) sends that change's amounts and id.
    soci::statement st = (ctx.Sql().prepare << "UPDATE accounts SET opening_debit = :d, opening_credit = :c"
                                               " WHERE id = :id",
                          soci::use(current.debitCents), soci::use(current.creditCents),
                          soci::use(current.id));
    for (const auto& change : changes) {
        current = change;
        st.execute(true);
    }
    // The audit entry is written only when at least one account's balance differs from the stored
    // one.
    if (!after.empty()) {
        books::AppendAudit(ctx.tx, {ctx.caller.userId, ctx.caller.userName}, ctx.now, "opening-balances",
                           "opening balances", before, after);
    }
}

}  // namespace ops
