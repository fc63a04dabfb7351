#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include <pugixml.hpp>

#include "app/Datamf.hpp"

// The company options: the profile the report headings print and the four special accounts.
// Qt-free, so tests reach the request rules without a window.
namespace app {

inline constexpr std::array<std::string_view, 8> kProfileElements{"companyname", "address", "phone1", "phone2",
                                                                   "phone3",      "fax",     "email",  "web"};
inline constexpr std::array<std::string_view, 4> kAccountElements{"acccash", "acccashbank", "accreceiveable",
                                                                   "accpayable"};

// Texts in the order of the element tables above.
struct CompanyOptions {
    std::array<std::string, kProfileElements.size()> profile;
    std::array<std::string, kAccountElements.size()> accounts;

    bool operator==(const CompanyOptions&) const = default;
};

// The values a load reply carries: present with text, or nothing (the box stays as it is).
struct LoadedOptions {
    std::array<std::optional<std::string>, kProfileElements.size()> profile;
    std::array<std::optional<std::string>, kAccountElements.size()> accounts;
};
LoadedOptions ReadLoadedOptions(pugi::xml_node reply);

// Options first, the session id last. An empty profile text is left out (blanks are not empty);
// the four account codes always travel, empty or not.
std::string BuildModifyOptionsRequest(const Tdata& data, const CompanyOptions& options);

}  // namespace app
