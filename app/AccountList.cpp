#include "app/AccountList.hpp"

#include <algorithm>
#include <array>
#include <charconv>

#include "wire/error.hpp"
#include "wire/reply.hpp"

namespace app {

namespace {

// The fields of an Account in the order the service writes them: a reply as written finds each
// field at the first comparison.
constexpr std::array<const char*, 6> kFields{"id", "pcode", "acccode", "accname", "acctype", "description"};
enum Field : std::size_t { kId, kPcode, kAcccode, kAccname, kAcctype, kDescription, kNoField };
// The required fields in the order a missing one is reported.
constexpr std::array<Field, 5> kRequired{kPcode, kAcccode, kAccname, kAcctype, kId};

// pugixml's calls are not inlined, and reading the chart makes several per field, so the readers
// below make as few as they can: type() of an absent node is node_null, which spares a test of
// the node itself.

// Compared here rather than by strcmp: for names this short the library call costs more than
// the comparison.
bool Same(const char* name, const char* wanted) {
    while (*name == *wanted && *wanted != '\0') {
        ++name;
        ++wanted;
    }
    return *name == *wanted;
}

bool NameIs(pugi::xml_node node, const char* name) {
    return node.type() == pugi::node_element && Same(node.name(), name);
}

// The child's text when it holds one non-empty piece of text: what ReadChildText accepts.
// child_value() is the first text among the children, so a child that is alone and has one is it.
bool PlainText(pugi::xml_node child, const char*& text) {
    text = child.child_value();
    return *text != '\0' && child.first_child() == child.last_child();
}

// The field called `name`, trying first the one the service writes next.
Field FieldNamed(const char* name, std::size_t expected) {
    if (expected < kFields.size() && Same(name, kFields[expected])) return Field(expected);
    for (std::size_t i = 0; i < kFields.size(); ++i) {
        if (Same(name, kFields[i])) return Field(i);
    }
    return kNoField;
}

// Every Account of every Accounts below `root`, in document order.
template <class Visit>
void ForEachAccount(pugi::xml_node root, Visit&& visit) {
    for (auto list = root.first_child(); list.type() != pugi::node_null; list = list.next_sibling()) {
        if (!NameIs(list, "Accounts")) continue;
        for (auto account = list.first_child(); account.type() != pugi::node_null; account = account.next_sibling()) {
            if (NameIs(account, "Account")) visit(account);
        }
    }
}

}  // namespace

AccountRecord ReadAccountRecord(pugi::xml_node account) {
    // One pass reads the first child of each name, instead of one search per field. Null: that
    // child is absent or holds no plain text.
    std::array<const char*, kFields.size()> text{};
    std::array<bool, kFields.size()> seen{};
    std::size_t expected = 0;
    for (auto child = account.first_child();; child = child.next_sibling()) {
        const auto type = child.type();
        if (type == pugi::node_null) break;
        if (type != pugi::node_element) continue;
        const Field field = FieldNamed(child.name(), expected);
        if (field == kNoField || seen[field]) continue;
        seen[field] = true;
        if (!PlainText(child, text[field])) text[field] = nullptr;
        expected = field + 1;
    }
    for (const Field field : kRequired) {
        // ReadChildText throws the message that names the field and what is wrong with it.
        if (!text[field]) wire::ReadChildText(account, kFields[field]);
    }
    if (!text[kDescription]) text[kDescription] = "";
    return {text[kId], text[kPcode], text[kAcccode], text[kAccname], text[kAcctype], text[kDescription]};
}

std::size_t ParentPosition(const AccountRecord& record, std::size_t positions) {
    const std::string_view text = record.pcode;
    long long position = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), position);
    if (error != std::errc() || end != text.data() + text.size()) {
        throw wire::WireError("Account \"" + std::string(record.acccode) + "\" names its parent \"" +
                              std::string(text) + "\", which is not a whole number.");
    }
    if (position < 0 || static_cast<unsigned long long>(position) >= positions) {
        throw wire::WireError("Account \"" + std::string(record.acccode) + "\" names the parent position " +
                              std::string(text) + ", which does not come before it (positions 0 to " +
                              std::to_string(positions - 1) + ").");
    }
    return static_cast<std::size_t>(position);
}

void ReadAccountTree(pugi::xml_node root,
                     const std::function<void(std::size_t parent, const AccountRecord& record)>& add) {
    std::size_t positions = 1;  // the chart root
    ForEachAccount(root, [&](pugi::xml_node account) {
        const AccountRecord record = ReadAccountRecord(account);
        add(ParentPosition(record, positions), record);
        ++positions;
    });
}

void FillAccountNameLookup(pugi::xml_node root, AccountNameLookup& lookup) {
    ForEachAccount(root, [&](pugi::xml_node account) {
        pugi::xml_node code, name;
        for (auto child = account.first_child(); child.type() != pugi::node_null && !(code && name);
             child = child.next_sibling()) {
            if (!code && NameIs(child, "acccode")) code = child;
            if (!name && NameIs(child, "accname")) name = child;
        }
        const char* codeText = nullptr;
        const char* nameText = nullptr;
        if (!PlainText(code, codeText)) wire::ReadChildText(account, "acccode");  // throws, naming it
        if (!PlainText(name, nameText)) wire::ReadChildText(account, "accname");
        lookup.insert_or_assign(std::string(codeText), std::string(nameText));
    });
}

void AccountCaption(std::string& out, std::string_view acccode, std::string_view accname) {
    out.assign(acccode).append(" - ").append(accname);
}

std::string_view CaptionCode(std::string_view caption) {
    const auto blank = caption.find(' ');
    return blank == std::string_view::npos ? std::string_view() : caption.substr(0, blank);
}

std::string_view CaptionName(std::string_view caption) {
    const auto blank = caption.find(' ');
    if (blank == std::string_view::npos) return {};
    return caption.substr(std::min(blank + 3, caption.size()));
}

std::string_view CaptionNamePart(std::string_view caption) {
    const auto dash = caption.find("- ");
    return dash == std::string_view::npos ? std::string_view() : caption.substr(dash + 1);
}

}  // namespace app
