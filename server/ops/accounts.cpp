/*
 * Implements listing, creating and renaming the accounts of the chart inside the caller's
 * transaction. AddAccount is the shared core used by CreateAccount and by the set-up of new books.
 * It takes the next id, then either derives the code from the parent, refusing parents that carry
 * an opening balance or postings, or from the count of top-level accounts. A top-level account
 * takes its type from the given text or, failing that, from its name. Both ways of recognising a
 * type use the kTypes table. The handlers read the request through the Context helpers and append
 * an audit entry, and a Refusal thrown anywhere rolls the transaction back.
 */
#include "server/ops/accounts.hpp"

#include <algorithm>
#include <array>
#include <cctype>

#include "server/books/audit.hpp"

namespace ops {
namespace {

// Each type with up to three lower-case stems. Empty strings only pad the array and are skipped by
// TypeFromName. The stem "liabilit" matches both "liability" and "liabilities".
struct TypeWords {
    std::string_view type;
    std::array<std::string_view, 3> words;  // lower-case stems found in names and type texts
};
constexpr std::array<TypeWords, 5> kTypes{{{"Asset", {"asset", "", ""}},
                                           {"Liability", {"liabilit", "", ""}},
                                           {"Capital", {"capital", "equity", ""}},
                                           {"Income", {"income", "revenue", "sales"}},
                                           {"Expense", {"expense", "expenditure", "cost"}}}};

// Lowers each byte through unsigned char, so bytes above 0x7F never reach std::tolower as negative
// values. Multi-byte letters are not lowered as a whole.
std::string Lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// Matches stems as substrings: "Fixed assets" gives Asset and "Shareholders' equity" gives
// Capital. "Cost of sales" matches both Income ("sales") and Expense ("cost"), so it gives
// nothing.
std::optional<std::string> TypeFromName(std::string_view name) {
    const std::string lower = Lower(name);
    std::optional<std::string> found;
    for (const auto& entry : kTypes) {
        const bool matches = std::any_of(entry.words.begin(), entry.words.end(), [&](auto word) {
            return !word.empty() && lower.find(word) != std::string::npos;
        });
        if (!matches) continue;
        if (found) return std::nullopt;  // "Income and expenses" names no single type
        found = std::string(entry.type);
    }
    return found;
}

// Type text that is non-empty after trimming always decides the type. If that text is unknown, the
// account is refused and the name is never used as a fallback; only blank text falls back to the
// name.
std::string TopLevelType(const std::string& name, const std::string& typeText) {
    if (!Trim(typeText).empty()) {
        if (auto type = CanonicalType(typeText)) return *type;
        throw Refusal("\"" + Trim(typeText) +
                      "\" is not an account type: use Asset, Liability, Capital, Income or Expense.");
    }
    if (auto type = TypeFromName(name)) return *type;
    throw Refusal("A top-level account needs a type. Name it after its type (Assets, Liabilities, "
                  "Capital, Income or Expenses), or send the type in the element \"acctype\".");
}

// The parent columns that AddAccount checks and builds on. childCount is the number of children
// made so far, and the next child's code is built from it.
struct Parent {
    std::string code;
    std::string name;
    std::string type;
    int childCount = 0;
    long long openingDebit = 0;
    long long openingCredit = 0;
};

Parent LoadParent(store::Transaction& tx, long long id) {
    Parent parent;
    tx.Sql() << "SELECT code, name, type, child_count, opening_debit, opening_credit FROM accounts"
                " WHERE id = :id",
        soci::use(id), soci::into(parent.code), soci::into(parent.name), soci::into(parent.type),
        soci::into(parent.childCount), soci::into(parent.openingDebit), soci::into(parent.openingCredit);
    // got_data() is false when no row has the id, so a missing parent is refused here.
    if (!tx.Sql().got_data()) throw Refusal("There is no account with id " + std::to_string(id) + ".");
    return parent;
}

// LIMIT 1 stops at the first posting found, since only whether any exist matters.
bool HasPostings(store::Transaction& tx, long long id) {
    int one = 0;
    tx.Sql() << "SELECT 1 FROM postings WHERE account_id = :id LIMIT 1", soci::use(id), soci::into(one);
    return tx.Sql().got_data();
}

std::string RequireName(std::string_view text) {
    std::string name = Trim(text);
    if (name.empty()) throw Refusal("An account needs a name.");
    return name;
}

}  // namespace

// Accepts the type, the type plus "s", and "liabilities", all case-insensitively after trimming.
// For example, " expenses " becomes "expenses", which is "expense" plus "s", giving "Expense".
std::optional<std::string> CanonicalType(std::string_view text) {
    const std::string lower = Lower(Trim(text));
    for (const auto& entry : kTypes) {
        const std::string type = Lower(entry.type);
        if (lower == type || lower == type + "s" || (entry.type == "Liability" && lower == "liabilities")) {
            return std::string(entry.type);
        }
    }
    return std::nullopt;
}

NewAccount AddAccount(store::Transaction& tx, long long parentId, const std::string& name,
                      const std::string& description, const std::string& type) {
    // Taking the id first locks the counter row, so concurrent creations run one at a time and
    // both the ids and the sibling positions stay gapless.
    NewAccount account{tx.NextId("account"), {}};
    std::string accountType;
    soci::indicator parentIndicator = soci::i_ok;
    if (parentId != 0) {
        const Parent parent = LoadParent(tx, parentId);
        if (parent.openingDebit != 0 || parent.openingCredit != 0) {
            throw Refusal("Account " + parent.code + " - " + parent.name +
                          " carries an opening balance and cannot receive sub-accounts.");
        }
        if (HasPostings(tx, parentId)) {
            throw Refusal("Account " + parent.code + " - " + parent.name +
                          " carries postings and cannot receive sub-accounts.");
        }
        // A parent with code "2-1" and childCount 3 gives "2-1-4". The counter is raised in the
        // same transaction, so the next sibling gets "2-1-5".
        account.code = parent.code + "-" + std::to_string(parent.childCount + 1);
        accountType = parent.type;
        tx.Sql() << "UPDATE accounts SET child_count = child_count + 1 WHERE id = :id", soci::use(parentId);
    } else {
        // Only top-level accounts use type; a sub-account ignores it and takes its parent's type.
        // With 5 top-level accounts, the new code is "6".
        accountType = TopLevelType(name, type);
        int topLevel = 0;
        tx.Sql() << "SELECT COUNT(*) FROM accounts WHERE parent_id IS NULL", soci::into(topLevel);
        account.code = std::to_string(topLevel + 1);
        // The null indicator stores parent_id as NULL; the 0 still bound with it is not written.
        parentIndicator = soci::i_null;
    }
    tx.Sql() << "INSERT INTO accounts (id, parent_id, code, name, type, description)"
                " VALUES (:id, :parent, :code, :name, :type, :description)",
        soci::use(account.id), soci::use(parentId, parentIndicator), soci::use(account.code),
        soci::use(name), soci::use(accountType), soci::use(description);
    return account;
}

// The request is not read. COALESCE reports a top-level account's parent as pcode 0.
void GetChartOfAccounts(Context& ctx, pugi::xml_node, wire::XmlElement& reply) {
    auto& list = reply.AddGroup("Accounts");
    long long id = 0;
    long long parent = 0;
    std::string code;
    std::string name;
    std::string type;
    std::string description;
    // Ids are dense and given in creation order, and a parent always exists before its
    // children, so id order is the order the client builds its tree in.
    auto st = store::RunOnce(ctx.Sql(), "SELECT id, COALESCE(parent_id, 0), code, name, type, description"
                                        " FROM accounts ORDER BY id",
                             soci::into(id), soci::into(parent), soci::into(code), soci::into(name), soci::into(type),
                             soci::into(description));
    while (st.fetch()) {
        list.AddGroup("Account")
            .Add("id", std::to_string(id))
            .Add("pcode", std::to_string(parent))
            .Add("acccode", code)
            .Add("accname", name)
            .Add("acctype", type)
            .Add("description", description);
    }
}

void CreateAccount(Context& ctx, pugi::xml_node request, wire::XmlElement& reply) {
    // A pcode of 0 asks for a top-level account. ReadId refuses negative and non-numeric text.
    const long long parentId = ReadId(request, "pcode");
    const std::string name = RequireName(ReadOptional(request, "name"));
    const std::string description = Trim(ReadOptional(request, "description"));
    // Left untrimmed here because TopLevelType trims it itself.
    const std::string type = ReadOptional(request, "acctype");
    const auto account = AddAccount(ctx.tx, parentId, name, description, type);
    // A creation has no earlier state, so the audit's "before" text is empty.
    books::AppendAudit(ctx.tx, {ctx.caller.userId, ctx.caller.userName}, ctx.now, "account-create",
                       "account " + account.code, "", "name: " + name + "\ndescription: " + description);
    reply.Add("id", std::to_string(account.id)).Add("acccode", account.code);
}

void ModifyAccount(Context& ctx, pugi::xml_node request, wire::XmlElement&) {
    // The element is called acccode but carries the account's id.
    const long long id = ReadId(request, "acccode");
    const std::string name = RequireName(ReadOptional(request, "name"));
    const std::string description = Trim(ReadOptional(request, "description"));
    // A restore replaces the chart and holds this lock meanwhile; taking it keeps an edit from
    // landing on the chart that the restore is about to replace.
    ctx.tx.Lock("account");
    std::string code, oldName, oldDescription;
    ctx.Sql() << "SELECT code, name, description FROM accounts WHERE id = :id", soci::use(id), soci::into(code),
        soci::into(oldName), soci::into(oldDescription);
    if (!ctx.Sql().got_data()) throw Refusal("There is no account with id " + std::to_string(id) + ".");
    // The update runs even when nothing changed; only the audit entry below depends on a change.
    ctx.Sql() << "UPDATE accounts SET name = :n, description = :d WHERE id = :id", soci::use(name),
        soci::use(description), soci::use(id);
    const std::string before = "name: " + oldName + "\ndescription: " + oldDescription;
    const std::string after = "name: " + name + "\ndescription: " + description;
    // Saving identical values leaves no audit entry.
    if (before != after) {
        books::AppendAudit(ctx.tx, {ctx.caller.userId, ctx.caller.userName}, ctx.now, "account-modify",
                           "account " + code, before, after);
    }
}

}  // namespace ops
