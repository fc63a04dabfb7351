#pragma once

#include <string>
#include <vector>

#include <pugixml.hpp>

#include "app/Datamf.hpp"

// Requests and reply rows of the chart of accounts window and the opening balances window.
// Qt-free, so tests reach them directly.
namespace app {

// A new account under `parentId` ("0": a top-level account). Name and description go as typed.
// `acctype` is sent only when given, for a top-level account whose type the user typed.
std::string BuildCreateAccountRequest(const Tdata& data, const std::string& parentId, const std::string& name,
                                      const std::string& description, const std::string* acctype = nullptr);
// New name and description of the account whose id is `accountId` (the element is named acccode).
std::string BuildModifyAccountRequest(const Tdata& data, const std::string& accountId, const std::string& name,
                                      const std::string& description);

// One row of the opening balances: texts exactly as received or typed.
struct OpeningBalanceRow {
    std::string acccode;
    std::string accname;
    std::string acctype;
    std::string opendb;
    std::string opencr;

    bool operator==(const OpeningBalanceRow&) const = default;
};

// The opening balances load: a GetOptions document, posted to its own path.
std::string BuildGetOpeningBalancesRequest(const Tdata& data);
// Reads the five fields of one Account; each is required (throws wire::WireError).
OpeningBalanceRow ReadOpeningBalanceRow(pugi::xml_node account);
// Every row, in order, with its code and both amounts; names and types do not travel.
std::string BuildUpdateOpeningBalancesRequest(const Tdata& data, const std::vector<OpeningBalanceRow>& rows);

}  // namespace app
