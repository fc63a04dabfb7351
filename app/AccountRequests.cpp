/*
 * Builds the request documents of the chart of accounts and opening balances windows, and reads
 * one opening balance row from a reply. Each builder starts a root element named after the service
 * call, adds the session id from Tdata and the given texts as children in a fixed order, then
 * serializes the tree. The opening balances load reuses the GetOptions document, and the update
 * sends back only each row's code and two amounts.
 */
#include "app/AccountRequests.hpp"

#include "app/General.hpp"
#include "wire/reply.hpp"
#include "wire/xml_writer.hpp"

namespace app {

std::string BuildCreateAccountRequest(const Tdata& data, const std::string& parentId, const std::string& name,
                                      const std::string& description, const std::string* acctype) {
    wire::XmlElement request("CreateAccount");
    request.Add("sessionid", data.SessionId()).Add("pcode", parentId).Add("name", name).Add("description", description);
    // A null pointer leaves acctype out entirely; any non-null pointer adds the element, whatever
    // text it points to.
    if (acctype) request.Add("acctype", *acctype);
    return request.Serialize();
}

std::string BuildModifyAccountRequest(const Tdata& data, const std::string& accountId, const std::string& name,
                                      const std::string& description) {
    wire::XmlElement request("ModifyAccount");
    request.Add("sessionid", data.SessionId()).Add("acccode", accountId).Add("name", name).Add("description", description);
    return request.Serialize();
}

// Delegates, so any change to the GetOptions document changes this load as well.
std::string BuildGetOpeningBalancesRequest(const Tdata& data) { return BuildGetOptionsRequest(data); }

OpeningBalanceRow ReadOpeningBalanceRow(pugi::xml_node account) {
    OpeningBalanceRow row;
    // The fields are read in this order, so a reply missing several of them reports acccode first,
    // and the row is never returned.
    row.acccode = wire::ReadChildText(account, "acccode");
    row.accname = wire::ReadChildText(account, "accname");
    row.acctype = wire::ReadChildText(account, "acctype");
    row.opendb = wire::ReadChildText(account, "opendb");
    row.opencr = wire::ReadChildText(account, "opencr");
    return row;
}

std::string BuildUpdateOpeningBalancesRequest(const Tdata& data, const std::vector<OpeningBalanceRow>& rows) {
    wire::XmlElement request("UpdateOpeningBalances");
    request.Add("sessionid", data.SessionId());
    // AddGroup gives back the nested element, so every Account goes inside the one Accounts
    // element; an empty vector sends Accounts with no children.
    auto& accounts = request.AddGroup("Accounts");
    for (const auto& row : rows) {
        accounts.AddGroup("Account").Add("acccode", row.acccode).Add("opendb", row.opendb).Add("opencr", row.opencr);
    }
    return request.Serialize();
}

}  // namespace app
