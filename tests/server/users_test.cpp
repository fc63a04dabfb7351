// Users and their roles, and the rule that someone can always manage users.
#include "tests/server/server_fixture.hpp"

namespace server_test {
namespace {

// Every helper acts through Admin()'s session, so each call needs the MANAGE_USERS rights that
// admin holds.
class Users : public ServerTest {
protected:
    // isenabled defaults to "1"; the tests pass "0" or an invalid value to check disabled users
    // and the refusal.
    pugi::xml_document Create(const std::string& name, const std::string& password, const std::string& enabled = "1") {
        return Call("/CreateUser", Request("CreateUser", {{"username", name}, {"fullname", "Full Name"},
                                                          {"description", "Desc"}, {"password", password},
                                                          {"sessionid", Admin()}, {"isenabled", enabled}}));
    }
    // The username sent is "ignored", yet the listing still shows "clerk" afterwards: ModifyUser
    // does not rename. The default fullName "Changed" is what the listing check expects.
    pugi::xml_document Modify(const std::string& id, const std::string& password, const std::string& enabled,
                              const std::string& fullName = "Changed") {
        return Call("/ModifyUser", Request("ModifyUser", {{"username", "ignored"}, {"fullname", fullName},
                                                          {"description", "New desc"}, {"password", password},
                                                          {"userid", id}, {"sessionid", Admin()},
                                                          {"isenabled", enabled}}));
    }
    // Each row holds username, fullname, userid, description and isenabled, in the order of the
    // reply. A failed call is recorded without stopping, and it yields no rows.
    std::vector<std::vector<std::string>> ListUsers() {
        const auto reply = Call("/GetUsers", Request("GetUsers", {{"sessionid", Admin()}}));
        EXPECT_TRUE(Succeeded(reply));
        std::vector<std::vector<std::string>> rows;
        for (auto user : reply.document_element().child("Users").children("User")) {
            rows.push_back({user.child("username").text().get(), user.child("fullname").text().get(),
                            user.child("userid").text().get(), user.child("description").text().get(),
                            user.child("isenabled").text().get()});
        }
        return rows;
    }
    // Reads only the UserRoles group, which lists the roles held; the Roles group of the same
    // reply lists every role. The root is named GetRoles, but the path decides the operation.
    std::vector<std::string> HeldRoles(const std::string& id) {
        const auto reply = Call("/GetUserRoles", Request("GetRoles", {{"userid", id}, {"sessionid", Admin()}}));
        EXPECT_TRUE(Succeeded(reply)) << Text(reply, "error");
        std::vector<std::string> names;
        for (auto role : reply.document_element().child("UserRoles").children("UserRole")) {
            names.emplace_back(role.child("name").text().get());
        }
        return names;
    }
    // Role ids go in Roles/Role/roleid. An empty list still sends an empty Roles group, and that
    // clears every role.
    pugi::xml_document UpdateRoles(const std::string& id, const std::vector<std::string>& roleIds) {
        wire::XmlElement request("UpdateUserRoles");
        request.Add("userid", id).Add("sessionid", Admin());
        auto& list = request.AddGroup("Roles");
        for (const auto& roleId : roleIds) list.AddGroup("Role").Add("roleid", roleId);
        return Call("/UpdateUserRoles", request);
    }
};

TEST_P(Users, CreatedUsersAreListedWithTheirFields) {
    // The name is stored trimmed, so "  clerk " is listed as "clerk". Ids follow admin's 1: clerk
    // gets 2 and Seller gets 3.
    ASSERT_TRUE(Succeeded(Create("  clerk ", "password-123")));
    ASSERT_TRUE(Succeeded(Create("Seller", "password-123", "0")));
    const auto rows = ListUsers();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0][0], "admin");
    EXPECT_EQ(rows[1], (std::vector<std::string>{"clerk", "Full Name", "2", "Desc", "1"}));
    EXPECT_EQ(rows[2], (std::vector<std::string>{"Seller", "Full Name", "3", "Desc", "0"}));
    // A new user holds no roles.
    EXPECT_TRUE(HeldRoles("2").empty());
}

TEST_P(Users, BadNewUsersAreRefusedAndNotStored) {
    ASSERT_TRUE(Succeeded(Create("clerk", "password-123")));
    // Each case is name, password and isenabled, with the exact refusal expected. "   " counts as
    // no name once trimmed, and seven characters is one short of the minimum.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases{
        {{"   ", "password-123", "1"}, "A user needs a user name."},
        {{"short", "1234567", "1"}, "A password must have at least 8 characters."},
        {{"clerk", "password-123", "1"}, "The user name \"clerk\" is already taken."},
        {{"other", "password-123", "yes"}, "Element \"isenabled\" must be 1 (active) or 0 (disabled), not \"yes\"."},
    };
    for (const auto& [args, message] : cases) {
        EXPECT_EQ(Error(Create(args[0], args[1], args[2])), message);
    }
    // Only admin and the first clerk exist, so none of the refused users was stored.
    EXPECT_EQ(ListUsers().size(), 2u);
}

TEST_P(Users, PasswordsCountCharactersNotBytes) {
    EXPECT_EQ(Error(Create("urdu", "پاسورڈ۱")),  // 7 letters, 14 bytes
              "A password must have at least 8 characters.");
    // Eight Urdu letters meet the minimum; the stored password is then proven by logging in with
    // it.
    ASSERT_TRUE(Succeeded(Create("urdu", "پاسورڈ۱۲")));
    EXPECT_FALSE(Login("urdu", "پاسورڈ۱۲").empty());
}

// AddUser gives the password "password-123", which still works after a modify that sends an empty
// password.
TEST_P(Users, ModifyKeepsThePasswordWhenItIsEmpty) {
    const auto id = AddUser("clerk", {});
    ASSERT_TRUE(Succeeded(Modify(id, "", "1")));
    EXPECT_FALSE(Login("clerk", "password-123").empty());
    ASSERT_TRUE(Succeeded(Modify(id, "another-pass", "1")));
    const auto rows = ListUsers();
    EXPECT_EQ(rows[1], (std::vector<std::string>{"clerk", "Changed", id, "New desc", "1"}));
    EXPECT_FALSE(Login("clerk", "another-pass").empty());
    // The unknown id is refused before the password is judged; a short new password is refused for
    // a user that exists.
    EXPECT_EQ(Error(Modify("99", "", "1")), "There is no user with id 99.");
    EXPECT_EQ(Error(Modify(id, "short", "1")), "A password must have at least 8 characters.");
}

TEST_P(Users, TheLastActiveUserManagerCannotBeDisabledOrStripped) {
    // admin (id 1) is the only active holder of MANAGE_USERS, so it can be neither disabled nor
    // stripped of that role.
    EXPECT_EQ(Error(Modify("1", "", "0")),
              "admin is the last active user who can manage users and cannot be disabled.");
    // Role id 1 alone leaves out MANAGE_USERS, so this would strip the role.
    EXPECT_EQ(Error(UpdateRoles("1", {"1"})),
              "admin is the last active user who can manage users and cannot lose the role MANAGE_USERS.");
    // The refused update left admin's full set of 22 roles untouched.
    EXPECT_EQ(HeldRoles("1").size(), 22u);

    // A disabled manager does not count; an active one does.
    const auto other = AddUser("second", {"MANAGE_USERS"});
    // Disabling "second" is allowed while admin still manages users. After that, admin again
    // becomes the only active manager and cannot be disabled.
    ASSERT_TRUE(Succeeded(Modify(other, "", "0")));
    EXPECT_FALSE(Succeeded(Modify("1", "", "0")));
    ASSERT_TRUE(Succeeded(Modify(other, "", "1")));
    // With "second" active again, admin may give up MANAGE_USERS and keep only roles 1 and 5.
    ASSERT_TRUE(Succeeded(UpdateRoles("1", {"1", "5"})));

    // Now "second" is the last one.
    const auto second = Login("second", "password-123");
    wire::XmlElement strip("UpdateUserRoles");
    // An empty Roles group sent with second's own session would remove second's last management
    // role, so it is refused.
    strip.Add("userid", other).Add("sessionid", second).AddGroup("Roles");
    EXPECT_EQ(Error(Call("/UpdateUserRoles", strip)),
              "second is the last active user who can manage users and cannot lose the role MANAGE_USERS.");
    // The roles are read with second's session, since admin can no longer manage users. admin's
    // two remaining roles are the names of ids 1 and 5.
    const auto held = Call("/GetUserRoles", Request("GetRoles", {{"userid", "1"}, {"sessionid", second}}));
    std::vector<std::string> names;
    for (auto role : held.document_element().child("UserRoles").children("UserRole")) {
        names.emplace_back(role.child("name").text().get());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"MANAGE_OPTIONS", "VIEW_CHART_OF_ACCOUNTS"}));
}

TEST_P(Users, GetUserRolesListsEveryRoleAndMarksTheHeldOnes) {
    // The roles are given to AddUser in one order and listed back in another.
    const auto id = AddUser("clerk", {"OPENING_BALANCES", "MANAGE_OPTIONS"});
    const auto reply = Call("/GetUserRoles", Request("GetRoles", {{"userid", id}, {"sessionid", Admin()}}));
    ASSERT_TRUE(Succeeded(reply));
    int count = 0;
    // Walks the Roles group, which lists every role whether held or not. Role ids must run 1, 2,
    // 3… with no gaps, up to 22.
    for (auto role : reply.document_element().child("Roles").children("Role")) {
        ++count;
        EXPECT_EQ(role.child("roleid").text().as_int(), count);
        EXPECT_STRNE(role.child("name").text().get(), "");
        EXPECT_STRNE(role.child("description").text().get(), "");
    }
    EXPECT_EQ(count, 22);
    EXPECT_EQ(HeldRoles(id), (std::vector<std::string>{"MANAGE_OPTIONS", "OPENING_BALANCES"}));
    EXPECT_EQ(Error(Call("/GetUserRoles", Request("GetRoles", {{"userid", "42"}, {"sessionid", Admin()}}))),
              "There is no user with id 42.");
}

TEST_P(Users, UpdateUserRolesReplacesTheSetOrChangesNothing) {
    const auto id = AddUser("clerk", {"MANAGE_OPTIONS"});
    // Role 23 is one past the 22 that exist; the whole update is refused even though role 8 is
    // valid.
    EXPECT_EQ(Error(UpdateRoles(id, {"8", "23"})), "There is no role with id 23.");
    EXPECT_EQ(Error(UpdateRoles(id, {"x"})), "Element \"roleid\" must be a whole number, not \"x\".");
    // Neither refusal changed the set: it is still the single role from AddUser.
    EXPECT_EQ(HeldRoles(id), (std::vector<std::string>{"MANAGE_OPTIONS"}));
    // "009" is read as 9, and the repeated 8 is kept once, giving two roles that replace
    // MANAGE_OPTIONS.
    ASSERT_TRUE(Succeeded(UpdateRoles(id, {"009", "8", "8"})));
    EXPECT_EQ(HeldRoles(id), (std::vector<std::string>{"CREATE_ACCOUNTS", "MODIFY_ACCOUNTS"}));
    // An empty list is a valid replacement and clears every role.
    ASSERT_TRUE(Succeeded(UpdateRoles(id, {})));
    EXPECT_TRUE(HeldRoles(id).empty());
}

QUILLMARK_ON_EVERY_BACKEND(Users);

}  // namespace
}  // namespace server_test
