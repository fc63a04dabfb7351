#include "app/AccountList.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>

#include "wire/error.hpp"
#include "wire/reply.hpp"

namespace app {

namespace {

// Null-terminated, so names compare without measuring them.
constexpr std::array<std::string_view, 6> kFields{"pcode", "acccode", "accname", "acctype", "id", "description"};

bool NameIs(pugi::xml_node node, std::string_view name) {
    return node.type() == pugi::node_element && std::string_view(node.name()) == name;
}

// The child's text when it holds one non-empty piece of text: what ReadChildText accepts.
bool PlainText(pugi::xml_node child, std::string_view& text) {
    const auto first = child.first_child();
    if (!first || first.next_sibling()) return false;
    if (first.type() != pugi::node_pcdata && first.type() != pugi::node_cdata) return false;
    text = first.value();
    return !text.empty();
}

// Every Account of every Accounts below `root`, in document order.
template <class Visit>
void ForEachAccount(pugi::xml_node root, Visit&& visit) {
    for (auto list = root.first_child(); list; list = list.next_sibling()) {
        if (!NameIs(list, "Accounts")) continue;
        for (auto account = list.first_child(); account; account = account.next_sibling()) {
            if (NameIs(account, "Account")) visit(account);
        }
    }
}

}  // namespace

AccountRecord ReadAccountRecord(pugi::xml_node account) {
    // One pass finds the first child of each name, instead of one search per field.
    std::array<pugi::xml_node, kFields.size()> found;
    for (auto child = account.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element) continue;
        const char* name = child.name();
        for (std::size_t i = 0; i < kFields.size(); ++i) {
            if (!found[i] && std::strcmp(name, kFields[i].data()) == 0) {
                found[i] = child;
                break;
            }
        }
    }
    std::array<std::string_view, kFields.size()> text;
    for (std::size_t i = 0; i + 1 < kFields.size(); ++i) {
        // A required field that is not plain text: ReadChildText throws the message naming it.
        if (!PlainText(found[i], text[i])) wire::ReadChildText(account, kFields[i]);
    }
    if (!PlainText(found.back(), text.back())) text.back() = {};
    return {text[4], text[0], text[1], text[2], text[3], text[5]};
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
        for (auto child = account.first_child(); child && !(code && name); child = child.next_sibling()) {
            if (!code && NameIs(child, "acccode")) code = child;
            if (!name && NameIs(child, "accname")) name = child;
        }
        std::string_view codeText, nameText;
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
