/*
 * Reads and writes the company options: eight profile texts and four account codes, kept as name
 * and value rows. The update sets each profile option to the request's text. It stores each
 * account code trimmed, after checking that a non-empty code exists in the chart. A name-ordered
 * dump of all options, taken before and after the writes, decides whether an audit entry is
 * written.
 */
#include "server/ops/options.hpp"

#include <array>
#include <map>

#include "server/books/audit.hpp"

namespace ops {
namespace {

constexpr std::array<std::string_view, 8> kProfile{"companyname", "address", "phone1", "phone2",
                                                   "phone3", "fax", "email", "web"};

struct SpecialAccount {
    std::string_view element;
    std::string_view label;
};
// The element name is also the option's name in the table; the label names the option in refusals.
constexpr std::array<SpecialAccount, 4> kAccounts{{{"acccash", "cash in hand account"},
                                                   {"acccashbank", "cash in banks account"},
                                                   {"accreceiveable", "accounts receivable account"},
                                                   {"accpayable", "accounts payable account"}}};

// A std::map keeps the options in name order, which gives DescribeOptions its line order.
std::map<std::string, std::string> LoadOptions(store::Transaction& tx) {
    std::map<std::string, std::string> values;
    std::string name;
    std::string value;
    auto st = store::RunOnce(tx.Sql(), "SELECT name, value FROM options", soci::into(name), soci::into(value));
    while (st.fetch()) values[name] = value;
    return values;
}

bool AccountExists(store::Transaction& tx, const std::string& code) {
    int count = 0;
    tx.Sql() << "SELECT COUNT(*) FROM accounts WHERE code = :c", soci::use(code), soci::into(count);
    return count > 0;
}

// One "name: value" line per option, in name order, for the audit trail.
std::string DescribeOptions(store::Transaction& tx) {
    std::string text;
    for (const auto& [name, value] : LoadOptions(tx)) text += name + ": " + value + "\n";
    return text;
}

}  // namespace

// Upsert on the option name: a new name is inserted, and an existing one has its value
// overwritten.
void SetOption(store::Transaction& tx, const std::string& name, const std::string& value) {
    tx.Sql() << "INSERT INTO options (name, value) VALUES (:n, :v)"
                " ON CONFLICT (name) DO UPDATE SET value = excluded.value",
        soci::use(name), soci::use(value);
}

void GetOptions(Context& ctx, pugi::xml_node, wire::XmlElement& reply) {
    auto values = LoadOptions(ctx.tx);
    // operator[] yields an empty string for a missing option, so all twelve elements are always
    // sent, empty when unset.
    for (auto name : kProfile) reply.Add(std::string(name), values[std::string(name)]);
    for (const auto& account : kAccounts) {
        reply.Add(std::string(account.element), values[std::string(account.element)]);
    }
}

// A profile element the client leaves out is a box the user emptied; the four account codes
// always travel, and a non-empty one must name an account of the chart.
void ModifyOptions(Context& ctx, pugi::xml_node request, wire::XmlElement&) {
    const auto options = request.child("Options");
    if (!options) throw Refusal("The request is incomplete: Element \"Options\" is missing.");
    // A restore replaces the options with the rest of the books and holds this lock meanwhile.
    ctx.tx.Lock("account");
    const std::string before = DescribeOptions(ctx.tx);
    for (auto name : kProfile) {
        SetOption(ctx.tx, std::string(name), ReadOptional(options, name));
    }
    for (const auto& account : kAccounts) {
        // An empty code clears the option without any check; a non-empty one is checked and stored
        // in its trimmed form.
        const std::string code = Trim(ReadOptional(options, account.element));
        if (!code.empty() && !AccountExists(ctx.tx, code)) {
            throw Refusal("The " + std::string(account.label) + " \"" + code +
                          "\" is not an account code of the chart of accounts.");
        }
        SetOption(ctx.tx, std::string(account.element), code);
    }
    // Comparing the whole dumps means a request that stores the same values as before writes no
    // audit entry.
    if (const std::string after = DescribeOptions(ctx.tx); after != before) {
        books::AppendAudit(ctx.tx, {ctx.caller.userId, ctx.caller.userName}, ctx.now, "options", "options", before,
                           after);
    }
}

}  // namespace ops
