#pragma once

#include <string>
#include <string_view>

#include <pugixml.hpp>

#include "app/Datamf.hpp"

// Request builders and reply readers shared by the windows. Qt-free, so tests reach them directly.
namespace app {

std::string BuildLoginRequest(std::string_view user, std::string_view password);
std::string BuildChangePasswordRequest(const Tdata& data, std::string_view oldPassword, std::string_view newPassword);
// Ends a session on the server (the program closing, or a new login replacing it).
std::string BuildLogoutRequest(std::string_view sessionId);
// The company options load; also the company header refresh.
std::string BuildGetOptionsRequest(const Tdata& data);
// The account list every window that shows accounts fetches when it opens.
std::string BuildChartOfAccountsRequest(const Tdata& data);

// Stores a successful login reply in the session, in this order: host, port, user name, user id,
// the session id when the reply carries a non-empty one, then the roles. Throws WireError when a
// required value is missing; what was stored before the failure stays stored.
void StoreLogin(Tdata& data, pugi::xml_node reply, std::string host, std::string port, std::string user);

// Takes companyname and address from an options reply when present and non-empty.
void StoreCompanyHeader(Tdata& data, pugi::xml_node reply);

}  // namespace app
