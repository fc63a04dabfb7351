// Every operation checks its role and its session on the service itself.
#include "server/roles.hpp"
#include "tests/server/server_fixture.hpp"

namespace server_test {
namespace {

// Drives every guarded operation through one table of path, required role, refusal text and
// request builder, and checks the role and session rules against that table on each backend. Each
// builder takes a session id, so one request shape can be sent with a missing, made-up, expired,
// role-less or role-holding session. Users and their roles are set up through the service itself
// by the fixture's AddUser and SetRoles, which act with the cached admin session. Entries with an
// empty role are expected to need only a live session, and the other entries are expected to need
// their role.
struct Guarded {
    std::string path;
    std::string role;  // empty: a live session is enough
    // Exact error text the service must return when the session lacks the role; left empty, and
    // never compared, for session-only entries.
    std::string refusal;
    // Builds the request body around the given session id; a plain function pointer, so the
    // table's lambdas must capture nothing.
    wire::XmlElement (*request)(const std::string& session);
};

const std::vector<Guarded>& Operations() {
    // Built once on first use and shared by every test in the file.
    static const std::vector<Guarded> kOperations{
        {"/GetOptions", "", "", [](const std::string& s) { return Request("GetOptions", {{"sessionid", s}}); }},
        {"/GetChartOfAccounts", "", "",
         [](const std::string& s) { return Request("GetChartOfAccounts", {{"sessionid", s}}); }},
        {"/ModifyOptions", "MANAGE_OPTIONS", "You do not have permission to change the company options.",
         [](const std::string& s) {
             wire::XmlElement r("ModifyOptions");
             // Every field is present, with a company name set, so that a role holder's call is
             // expected to succeed.
             r.AddGroup("Options").Add("companyname", "X").Add("acccash", "").Add("acccashbank", "")
                 .Add("accreceiveable", "").Add("accpayable", "");
             r.Add("sessionid", s);
             return r;
         }},
        {"/CreateAccount", "CREATE_ACCOUNTS", "You do not have permission to create accounts.",
         [](const std::string& s) {
             return Request("CreateAccount", {{"sessionid", s}, {"pcode", "1"}, {"name", "N"}, {"description", "D"}});
         }},
        {"/ModifyAccount", "MODIFY_ACCOUNTS", "You do not have permission to change accounts.",
         [](const std::string& s) {
             return Request("ModifyAccount", {{"sessionid", s}, {"acccode", "1"}, {"name", "N"}, {"description", "D"}});
         }},
        {"/GetOpeningBalances", "OPENING_BALANCES", "You do not have permission to see the opening balances.",
         [](const std::string& s) { return Request("GetOptions", {{"sessionid", s}}); }},
        {"/UpdateOpeningBalances", "OPENING_BALANCES", "You do not have permission to change the opening balances.",
         [](const std::string& s) {
             wire::XmlElement r("UpdateOpeningBalances");
             // Sends no accounts at all, so success turns only on the role and the session.
             r.Add("sessionid", s).AddGroup("Accounts");
             return r;
         }},
        {"/GetUsers", "MANAGE_USERS", "You do not have permission to manage users.",
         [](const std::string& s) { return Request("GetUsers", {{"sessionid", s}}); }},
        {"/CreateUser", "MANAGE_USERS", "You do not have permission to manage users.",
         [](const std::string& s) {
             // The user name is fixed, so within one server only the role holder's call is
             // expected to create it.
             return Request("CreateUser", {{"username", "u2"}, {"fullname", ""}, {"description", ""},
                                           {"password", "password-9"}, {"sessionid", s}, {"isenabled", "1"}});
         }},
        {"/ModifyUser", "MANAGE_USERS", "You do not have permission to manage users.",
         [](const std::string& s) {
             return Request("ModifyUser", {{"username", "admin"}, {"fullname", "F"}, {"description", ""},
                                           {"password", ""}, {"userid", "1"}, {"sessionid", s}, {"isenabled", "1"}});
         }},
        {"/GetUserRoles", "MANAGE_USERS", "You do not have permission to manage users.",
         [](const std::string& s) { return Request("GetRoles", {{"userid", "1"}, {"sessionid", s}}); }},
        {"/UpdateUserRoles", "MANAGE_USERS", "You do not have permission to manage users.",
         [](const std::string& s) {
             wire::XmlElement r("UpdateUserRoles");
             // Asks to give user 1 the role with id 2.
             r.Add("userid", "1").Add("sessionid", s).AddGroup("Roles").AddGroup("Role").Add("roleid", "2");
             return r;
         }},
    };
    return kOperations;
}

// Collects every role name from roles::All() except missing; a name that matches no role leaves
// the list whole.
std::vector<std::string> AllRolesBut(const std::string& missing) {
    std::vector<std::string> names;
    for (const auto& role : roles::All()) {
        if (role.name != missing) names.emplace_back(role.name);
    }
    return names;
}

using RoleChecks = ServerTest;

TEST_P(RoleChecks, EachOperationIsRefusedWithoutItsRoleAndAllowedWithIt) {
    for (const auto& op : Operations()) {
        // Session-only entries have no role to withhold; the next test covers them.
        if (op.role.empty()) continue;
        // Names come from the path, e.g. without/CreateAccount, so every operation gets fresh
        // users even where several share a role.
        const std::string name = "without" + op.path;
        // Holding every other role shows the refusal comes from this one role, not from having no
        // roles.
        AddUser(name, AllRolesBut(op.role));
        const auto refused = Call(op.path, op.request(Login(name, "password-123")));
        EXPECT_EQ(Error(refused), op.refusal) << op.path;

        const std::string holder = "with" + op.path;
        // The one required role alone must be enough.
        AddUser(holder, {op.role});
        const auto allowed = Call(op.path, op.request(Login(holder, "password-123")));
        EXPECT_TRUE(Succeeded(allowed)) << op.path << ": " << Text(allowed, "error");
    }
}

TEST_P(RoleChecks, SessionOnlyOperationsNeedNoRole) {
    // A user with no roles at all.
    AddUser("plain", {});
    const auto session = Login("plain", "password-123");
    for (const auto& op : Operations()) {
        if (!op.role.empty()) continue;
        const auto reply = Call(op.path, op.request(session));
        EXPECT_TRUE(Succeeded(reply)) << op.path << ": " << Text(reply, "error");
    }
    // ChangePassword is not in the table, so it is checked here as another session-only call.
    const auto change = Call("/ChangePassword", Request("ChangePassword", {{"sessionid", session},
                                                                          {"oldpassword", "password-123"},
                                                                          {"newpassword", "password-456"}}));
    EXPECT_TRUE(Succeeded(change)) << Text(change, "error");
}

TEST_P(RoleChecks, NoSessionAForgedOneAndAnExpiredOneAreRefusedEverywhere) {
    // The admin session is taken first, then the server clock moves three hours so that session
    // counts as expired.
    const std::string expired = Admin();
    Server().AdvanceClock(3 * 3600);
    const std::string forged(64, '7');
    for (const auto& op : Operations()) {
        // An empty, a made-up and an expired id must all draw the same SESSION_EXPIRED reply on
        // every path, so the reply never tells them apart.
        for (const auto& session : {std::string(), forged, expired}) {
            const auto reply = Call(op.path, op.request(session));
            EXPECT_EQ(Text(reply, "errorcode"), "SESSION_EXPIRED") << op.path;
            EXPECT_EQ(Error(reply), "Your session has expired. Please log in again.") << op.path;
        }
    }
}

TEST_P(RoleChecks, ARoleGrantedOrTakenCountsFromTheNextRequest) {
    const auto id = AddUser("clerk", {});
    const auto session = Login("clerk", "password-123");
    // Every call reuses one session, so a role change must take effect without a new login.
    const auto create = [&] {
        return Call("/CreateAccount",
                    Request("CreateAccount", {{"sessionid", session}, {"pcode", "5"}, {"name", "Rent"}, {"description", ""}}));
    };
    EXPECT_FALSE(Succeeded(create()));
    // Granting the role through the admin must let the same session create at once.
    SetRoles(id, {"CREATE_ACCOUNTS"});
    EXPECT_TRUE(Succeeded(create()));
    // An empty list removes the role again, and the next call must be refused with the
    // create-accounts text.
    SetRoles(id, {});
    EXPECT_EQ(Error(create()), "You do not have permission to create accounts.");
}

QUILLMARK_ON_EVERY_BACKEND(RoleChecks);

}  // namespace
}  // namespace server_test
