#pragma once

#include <optional>
#include <string>

#include "server/ops/context.hpp"

namespace ops {

void GetChartOfAccounts(Context& ctx, pugi::xml_node request, wire::XmlElement& reply);
void CreateAccount(Context& ctx, pugi::xml_node request, wire::XmlElement& reply);
void ModifyAccount(Context& ctx, pugi::xml_node request, wire::XmlElement& reply);

struct NewAccount {
    long long id;
    std::string code;
};

// The accounting rules of a new account, shared by CreateAccount and the set-up of new books.
// The id is the next dense id; the code is the parent's code and the account's position among
// its siblings ("1", "1-1", "1-1-1"); a sub-account takes its parent's type; a top-level
// account takes `type` (Asset, Liability, Capital, Income, Expense), or, when that is empty,
// the type its name suggests.
NewAccount AddAccount(store::Transaction& tx, long long parentId, const std::string& name,
                      const std::string& description, const std::string& type);

// "asset", "Assets", "EXPENSE" ... as the canonical type name; nothing for other text.
std::optional<std::string> CanonicalType(std::string_view text);

}  // namespace ops
