#pragma once

#include "server/ops/context.hpp"

namespace ops {

void GetUsers(Context& ctx, pugi::xml_node request, wire::XmlElement& reply);
void CreateUser(Context& ctx, pugi::xml_node request, wire::XmlElement& reply);
void ModifyUser(Context& ctx, pugi::xml_node request, wire::XmlElement& reply);
void GetUserRoles(Context& ctx, pugi::xml_node request, wire::XmlElement& reply);
void UpdateUserRoles(Context& ctx, pugi::xml_node request, wire::XmlElement& reply);

struct NewUser {
    std::string userName;
    std::string fullName;
    std::string description;
    std::string password;
    bool enabled = true;
    std::string passwordHash;  // made beforehand, outside the transaction; empty: hash `password` here
};

// Adds a user (no roles) after checking the name and the password; returns the new id.
long long AddUser(store::Transaction& tx, const NewUser& user, passwords::Cost cost, std::int64_t now);
void GrantAllRoles(store::Transaction& tx, long long userId);

}  // namespace ops
