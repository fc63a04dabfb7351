/*
 * Builds the user and role requests and reads the user and role lists. Create and modify share
 * AddUserFields, so both send username, fullname, description and password first, then their own
 * ids, the session id and the enabled flag as "1" or "0". Role ids are parsed strictly on the way
 * in and written back with std::to_string.
 */
#include "app/UserRequests.hpp"

#include <charconv>

#include "wire/error.hpp"
#include "wire/reply.hpp"
#include "wire/xml_writer.hpp"

namespace app {
namespace {

bool IsElement(pugi::xml_node node, std::string_view name) {
    // Compares the whole name, so an element whose name only begins with "Roles" does not match;
    // text and comment nodes fail the type test.
    return node.type() == pugi::node_element && std::string_view(node.name()) == name;
}

wire::XmlElement& AddUserFields(wire::XmlElement& request, const UserFields& user) {
    // Returns the reference that Add gives back, so callers keep chaining after the four shared
    // fields.
    return request.Add("username", user.username)
        .Add("fullname", user.fullname)
        .Add("description", user.description)
        .Add("password", user.password);
}

}  // namespace

std::string BuildGetUsersRequest(const Tdata& data) {
    wire::XmlElement request("GetUsers");
    request.Add("sessionid", data.SessionId());
    return request.Serialize();
}

std::string BuildCreateUserRequest(const Tdata& data, const UserFields& user) {
    wire::XmlElement request("CreateUser");
    AddUserFields(request, user).Add("sessionid", data.SessionId()).Add("isenabled", user.enabled ? "1" : "0");
    return request.Serialize();
}

std::string BuildModifyUserRequest(const Tdata& data, const UserFields& user, const std::string& userId) {
    wire::XmlElement request("ModifyUser");
    AddUserFields(request, user)
        .Add("userid", userId)
        .Add("sessionid", data.SessionId())
        .Add("isenabled", user.enabled ? "1" : "0");
    return request.Serialize();
}

void ReadUsers(pugi::xml_node reply, std::vector<UserRecord>& users) {
    for (auto item : wire::ListItems(reply, "Users", "User")) {
        auto& user = users.emplace_back();
        user.username = wire::ReadChildText(item, "username");
        user.fullname = wire::ReadOptionalText(item, "fullname");
        user.userid = wire::ReadChildText(item, "userid");
        user.description = wire::ReadOptionalText(item, "description");
        // ChildPresent is tested first, so a missing isenabled means disabled instead of throwing;
        // any other text, such as "true" or "01", is disabled too.
        user.enabled = wire::ChildPresent(item, "isenabled") && wire::ReadChildText(item, "isenabled") == "1";
    }
}

std::string BuildGetUserRolesRequest(const Tdata& data, const std::string& userId) {
    wire::XmlElement request("GetRoles");
    request.Add("userid", userId).Add("sessionid", data.SessionId());
    return request.Serialize();
}

long long ReadRoleId(std::string_view text) {
    long long value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // from_chars rejects a leading "+" or blank and reports overflow as an error, and a stop
    // before the end catches trailing text: "12a" throws, "007" gives 7, "-3" gives -3.
    if (text.empty() || error != std::errc() || stop != end) {
        throw wire::WireError("The role id \"" + std::string(text) + "\" is not a whole number.");
    }
    return value;
}

void ReadRoleEntries(pugi::xml_node reply, std::vector<RoleEntry>& entries) {
    for (auto child : reply.children()) {
        if (IsElement(child, "Roles")) {
            for (auto role : child.children()) {
                if (!IsElement(role, "Role")) continue;
                auto& entry = entries.emplace_back();
                entry.name = wire::ReadChildText(role, "name");
                entry.description = wire::ReadOptionalText(role, "description");
                entry.roleId = ReadRoleId(wire::ReadChildText(role, "roleid"));
            }
        } else if (IsElement(child, "UserRoles")) {
            for (auto held : child.children()) {
                if (!IsElement(held, "UserRole")) continue;
                const std::string name = wire::ReadChildText(held, "name");
                // Every entry with that name is marked, so duplicate names are all held; a
                // UserRole that names no entry read so far changes nothing.
                for (auto& entry : entries) {
                    if (entry.name == name) entry.held = true;
                }
            }
        }
    }
}

std::string BuildUpdateUserRolesRequest(const Tdata& data, const std::string& userId,
                                        const std::vector<long long>& roleIds) {
    wire::XmlElement request("UpdateUserRoles");
    request.Add("userid", userId).Add("sessionid", data.SessionId());
    auto& roles = request.AddGroup("Roles");
    // The ids go through std::to_string, so a role read as "007" is sent back as "7".
    for (long long id : roleIds) roles.AddGroup("Role").Add("roleid", std::to_string(id));
    return request.Serialize();
}

}  // namespace app
