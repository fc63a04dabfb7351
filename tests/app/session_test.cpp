/*
 * Checks Tdata role matching, the text of the login, password and options requests, and how
 * StoreLogin and StoreCompanyHeader copy a reply into Tdata, including what a failing reply leaves
 * behind.
 */
#include <gtest/gtest.h>

#include "app/Datamf.hpp"
#include "app/General.hpp"
#include "wire/error.hpp"
#include "wire/reply.hpp"

namespace {

// Roles match exactly, so case and a trailing blank matter. Duplicates are kept: three AddRole
// calls give three names.
TEST(Tdata, HasRoleComparesExactly) {
    app::Tdata data;
    EXPECT_FALSE(data.HasRole("MANAGE_USERS"));
    data.AddRole("MANAGE_USERS");
    data.AddRole("CREATE_ACCOUNT ");
    data.AddRole("MANAGE_USERS");
    EXPECT_TRUE(data.HasRole("MANAGE_USERS"));
    EXPECT_FALSE(data.HasRole("manage_users"));
    EXPECT_FALSE(data.HasRole("CREATE_ACCOUNT"));
    EXPECT_FALSE(data.HasRole("MANAGE_USER"));
    EXPECT_FALSE(data.HasRole(""));
    EXPECT_EQ(data.RoleNames().size(), 3u);
}

// Special characters are escaped, blanks are kept, and empty fields still produce their elements.
TEST(Requests, AreWrittenInTheirElementOrder) {
    app::Tdata data;
    data.SetSessionId("ab12");
    EXPECT_EQ(app::BuildLoginRequest("admin", "p<&>w"),
              "<Login><user>admin</user><password>p&lt;&amp;&gt;w</password></Login>");
    EXPECT_EQ(app::BuildLoginRequest("", ""), "<Login><user></user><password></password></Login>");
    EXPECT_EQ(app::BuildChangePasswordRequest(data, " old", "new "),
              "<ChangePassword><sessionid>ab12</sessionid><oldpassword> old</oldpassword>"
              "<newpassword>new </newpassword></ChangePassword>");
    EXPECT_EQ(app::BuildGetOptionsRequest(data), "<GetOptions><sessionid>ab12</sessionid></GetOptions>");
}

// Roles from every Roles container are taken in order with duplicates kept, and the old role is
// dropped. Host, port and user name are stored as given.
TEST(StoreLogin, FillsTheSessionAndReplacesRoles) {
    app::Tdata data;
    data.AddRole("OLD_ROLE");
    auto reply = wire::ParseXml(
        "<Login><isSuccess>1</isSuccess><userid>7</userid><sessionid>s1</sessionid>"
        "<Roles><Role><name>A</name></Role></Roles><Other/><Roles><Role><name>B</name></Role><Role><name>A</name></Role></Roles></Login>");
    app::StoreLogin(data, reply.document_element(), "10.0.0.1", "8443", "admin");
    EXPECT_EQ(data.Host(), "10.0.0.1");
    EXPECT_EQ(data.Port(), "8443");
    EXPECT_EQ(data.UserName(), "admin");
    EXPECT_EQ(data.UserId(), "7");
    EXPECT_EQ(data.SessionId(), "s1");
    EXPECT_EQ(data.RoleNames(), (std::vector<std::string>{"A", "B", "A"}));

    // A second login without a session id keeps the first one and replaces the roles.
    for (const char* text : {"<Login><isSuccess>1</isSuccess><userid>8</userid><Roles><Role><name>C</name></Role></Roles></Login>",
                             "<Login><isSuccess>1</isSuccess><userid>8</userid><sessionid></sessionid></Login>"}) {
        auto second = wire::ParseXml(text);
        app::StoreLogin(data, second.document_element(), "h", "p", "other");
        EXPECT_EQ(data.SessionId(), "s1");
        EXPECT_EQ(data.UserId(), "8");
    }
    // The last login in the loop has no Roles container, so the role list ends up empty.
    EXPECT_TRUE(data.RoleNames().empty());
}

// Host and user name are stored before the missing userid throws, while the session id and the
// roles are not touched.
TEST(StoreLogin, AFailureKeepsWhatWasStoredBeforeIt) {
    app::Tdata data;
    data.SetSessionId("old");
    data.AddRole("KEEP");
    auto noUser = wire::ParseXml("<Login><isSuccess>1</isSuccess><sessionid>new</sessionid></Login>");
    EXPECT_THROW(app::StoreLogin(data, noUser.document_element(), "h", "p", "u"), wire::WireError);
    EXPECT_EQ(data.Host(), "h");
    EXPECT_EQ(data.UserName(), "u");
    EXPECT_EQ(data.SessionId(), "old");
    EXPECT_EQ(data.RoleNames(), (std::vector<std::string>{"KEEP"}));

    auto roleWithoutName = wire::ParseXml(
        "<Login><userid>1</userid><Roles><Role><name>A</name></Role><Role/><Role><name>B</name></Role></Roles></Login>");
    EXPECT_THROW(app::StoreLogin(data, roleWithoutName.document_element(), "h", "p", "u"), wire::WireError);
    EXPECT_EQ(data.RoleNames(), (std::vector<std::string>{"A"}));
}

// The empty companyname leaves the old name in place, and the newline in the address is kept.
TEST(StoreCompanyHeader, TakesOnlyNonEmptyValues) {
    app::Tdata data;
    data.SetCompanyName("Old name");
    data.SetCompanyAddress("Old address");
    auto reply = wire::ParseXml("<GetOptions><isSuccess>1</isSuccess><companyname></companyname>"
                                "<address>1 Main St\nSpringfield</address></GetOptions>");
    app::StoreCompanyHeader(data, reply.document_element());
    EXPECT_EQ(data.CompanyName(), "Old name");
    EXPECT_EQ(data.CompanyAddress(), "1 Main St\nSpringfield");
}

}  // namespace
