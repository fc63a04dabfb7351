#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include <pugixml.hpp>

// The account list of a GetChartOfAccounts reply, as the account tree and the name lookup read it.
// Qt-free, so tests reach the order contract and its failures without a window.
namespace app {

// One Account element of the reply. The texts are pugixml's own, each ending with a NUL: they
// live as long as the reply document does. Kept unmeasured, as a chart of thousands of accounts
// shows only the few texts on screen.
struct AccountRecord {
    const char* id;
    const char* pcode;
    const char* acccode;
    const char* accname;
    const char* acctype;
    const char* description;  // "" when absent, empty or not plain text
};

// Account code to account name.
using AccountNameLookup = std::map<std::string, std::string, std::less<>>;

// Walks the accounts of a successful reply (every Account of every Accounts below `root`, in
// document order) and calls `add(parent, record)` for each. The reply lists parents first: the
// chart root is position 0 and the k-th account is position k, so `parent` (the account's pcode)
// is always a position already added. Throws wire::WireError at the first account with a required
// field missing or empty, or whose pcode is not a whole number naming an earlier position; the
// accounts before it have been added, no later one is read.
void ReadAccountTree(pugi::xml_node root,
                     const std::function<void(std::size_t parent, const AccountRecord& record)>& add);

// Sets lookup[acccode] = accname for every account of a successful reply, later codes replacing
// earlier ones. Reads only those two fields. Throws wire::WireError at the first account missing
// either; the entries made before it stay.
void FillAccountNameLookup(pugi::xml_node root, AccountNameLookup& lookup);

// Reads the fields of one Account as ReadChildText and ChildPresent take them, failing at the first
// of pcode, acccode, accname, acctype and id that is missing or empty; description is optional.
AccountRecord ReadAccountRecord(pugi::xml_node account);

// The parent position that `pcode` names, given that `positions` entries exist (root included).
// Throws wire::WireError naming the account and the text when it is not a whole number or names
// no existing position.
std::size_t ParentPosition(const AccountRecord& record, std::size_t positions);

// Caption rules of the account nodes ("1-1 - Cash and bank"). The caption is written over `out`,
// so a loop can reuse one buffer.
void AccountCaption(std::string& out, std::string_view acccode, std::string_view accname);
// The characters before the first blank; empty text when there is none.
std::string_view CaptionCode(std::string_view caption);
// The characters from the third position after the first blank: the name without " - ".
std::string_view CaptionName(std::string_view caption);
// From the blank that follows the first "- ": the name with one leading blank.
std::string_view CaptionNamePart(std::string_view caption);

}  // namespace app
