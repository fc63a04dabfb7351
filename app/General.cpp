/*
 * Builds the login, password, logout, options and chart requests, and copies login and options
 * replies into the session. Every builder has the same shape: a root element named after the call,
 * its children in a fixed order, then serialization.
 */
#include "app/General.hpp"

#include "wire/reply.hpp"
#include "wire/xml_writer.hpp"

namespace app {

std::string BuildLoginRequest(std::string_view user, std::string_view password) {
    wire::XmlElement request("Login");
    request.Add("user", std::string(user)).Add("password", std::string(password));
    return request.Serialize();
}

std::string BuildChangePasswordRequest(const Tdata& data, std::string_view oldPassword, std::string_view newPassword) {
    wire::XmlElement request("ChangePassword");
    request.Add("sessionid", data.SessionId())
        .Add("oldpassword", std::string(oldPassword))
        .Add("newpassword", std::string(newPassword));
    return request.Serialize();
}

std::string BuildLogoutRequest(std::string_view sessionId) {
    wire::XmlElement request("Logout");
    request.Add("sessionid", std::string(sessionId));
    return request.Serialize();
}

std::string BuildGetOptionsRequest(const Tdata& data) {
    wire::XmlElement request("GetOptions");
    request.Add("sessionid", data.SessionId());
    return request.Serialize();
}

std::string BuildChartOfAccountsRequest(const Tdata& data) {
    wire::XmlElement request("GetChartOfAccounts");
    request.Add("sessionid", data.SessionId());
    return request.Serialize();
}

void StoreLogin(Tdata& data, pugi::xml_node reply, std::string host, std::string port, std::string user) {
    data.SetHost(std::move(host));
    data.SetPort(std::move(port));
    data.SetUserName(std::move(user));
    // The user id is read before the session id is touched, so a missing userid throws after host,
    // port and user name are stored, while the old session id still stands.
    data.SetUserId(wire::ReadChildText(reply, "userid"));
    // When ChildPresent reports no sessionid, the id already in data is kept rather than cleared.
    if (wire::ChildPresent(reply, "sessionid")) data.SetSessionId(wire::ReadChildText(reply, "sessionid"));
    // The roles are cleared before the list is read, so a new login never inherits the previous
    // user's roles; a Role without a name throws and leaves only the roles added before it.
    data.ClearRoles();
    for (auto role : wire::ListItems(reply, "Roles", "Role")) data.AddRole(wire::ReadChildText(role, "name"));
}

void StoreCompanyHeader(Tdata& data, pugi::xml_node reply) {
    // Each value is kept on its own: a reply with only companyname leaves the stored address
    // unchanged.
    if (wire::ChildPresent(reply, "companyname")) data.SetCompanyName(wire::ReadChildText(reply, "companyname"));
    if (wire::ChildPresent(reply, "address")) data.SetCompanyAddress(wire::ReadChildText(reply, "address"));
}

}  // namespace app
