#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

#include "app/Datamf.hpp"

// Requests and reply readers of the users window and the user roles window. Qt-free, so tests
// reach them directly.
namespace app {

// One user of the user list, as the service lists it.
struct UserRecord {
    std::string username;
    std::string fullname;
    std::string userid;
    std::string description;
    bool enabled = false;
};

// What the create and change pages send: texts exactly as typed.
struct UserFields {
    std::string username;
    std::string fullname;
    std::string description;
    std::string password;
    bool enabled = true;
};

std::string BuildGetUsersRequest(const Tdata& data);
std::string BuildCreateUserRequest(const Tdata& data, const UserFields& user);
// The user whose id is `userId` takes these fields; an empty password keeps the current one.
std::string BuildModifyUserRequest(const Tdata& data, const UserFields& user, const std::string& userId);

// Appends every User of every Users list of an accepted reply to `users`, in document order. A
// user is appended before its fields are read, so when one lacks its user name or id (WireError)
// the users read so far stay and the failing one ends the list as far as it was read. Full name
// and description may be missing or empty; only an isenabled of "1" means enabled.
void ReadUsers(pugi::xml_node reply, std::vector<UserRecord>& users);

// One entry of the user roles window.
struct RoleEntry {
    std::string name;
    std::string description;
    long long roleId = 0;
    bool held = false;
};

// The roles load: a GetRoles document for the user whose id is `userId`.
std::string BuildGetUserRolesRequest(const Tdata& data, const std::string& userId);

// Reads a roles reply that passed its success test: the children of the root in document order,
// each Roles list adding its Role entries and each UserRoles list marking every entry read so far
// whose name equals a UserRole's name exactly. So a UserRoles before the Roles marks nothing. An
// entry is appended before its fields are read; a missing name or role id, or a role id that is
// not a whole number, throws WireError with the entries read so far kept in `entries`.
void ReadRoleEntries(pugi::xml_node reply, std::vector<RoleEntry>& entries);

// A role id as the service writes it: decimal digits after an optional minus sign, nothing else.
// Leading zeros are allowed ("007" is 7). Throws WireError naming the text.
long long ReadRoleId(std::string_view text);

// The whole set of roles the user is to hold, in the order given; an empty set is a Roles element
// with no Role.
std::string BuildUpdateUserRolesRequest(const Tdata& data, const std::string& userId,
                                        const std::vector<long long>& roleIds);

}  // namespace app
