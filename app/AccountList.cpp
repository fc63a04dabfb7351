#include "app/AccountList.hpp"

#include <algorithm>
#include <charconv>

#include "wire/error.hpp"
#include "wire/reply.hpp"

namespace app {

AccountRecord ReadAccountRecord(pugi::xml_node account) {
    AccountRecord record;
    record.pcode = wire::ReadChildText(account, "pcode");
    record.acccode = wire::ReadChildText(account, "acccode");
    record.accname = wire::ReadChildText(account, "accname");
    record.acctype = wire::ReadChildText(account, "acctype");
    record.id = wire::ReadChildText(account, "id");
    if (wire::ChildPresent(account, "description")) record.description = wire::ReadChildText(account, "description");
    return record;
}

std::size_t ParentPosition(const AccountRecord& record, std::size_t positions) {
    const std::string& text = record.pcode;
    long long position = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), position);
    if (error != std::errc() || end != text.data() + text.size()) {
        throw wire::WireError("Account \"" + record.acccode + "\" names its parent \"" + text +
                              "\", which is not a whole number.");
    }
    if (position < 0 || static_cast<unsigned long long>(position) >= positions) {
        throw wire::WireError("Account \"" + record.acccode + "\" names the parent position " + text +
                              ", which does not come before it (positions 0 to " +
                              std::to_string(positions - 1) + ").");
    }
    return static_cast<std::size_t>(position);
}

void ReadAccountTree(pugi::xml_node root,
                     const std::function<void(std::size_t parent, const AccountRecord& record)>& add) {
    std::size_t positions = 1;  // the chart root
    for (auto account : wire::ListItems(root, "Accounts", "Account")) {
        const AccountRecord record = ReadAccountRecord(account);
        add(ParentPosition(record, positions), record);
        ++positions;
    }
}

void FillAccountNameLookup(pugi::xml_node root, AccountNameLookup& lookup) {
    for (auto account : wire::ListItems(root, "Accounts", "Account")) {
        std::string code = wire::ReadChildText(account, "acccode");
        lookup.insert_or_assign(std::move(code), wire::ReadChildText(account, "accname"));
    }
}

std::string AccountCaption(std::string_view acccode, std::string_view accname) {
    std::string caption;
    caption.reserve(acccode.size() + 3 + accname.size());
    caption.append(acccode).append(" - ").append(accname);
    return caption;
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
