/*
 * Shared helpers for the server tests: the backend parameter list, XML request building and reply
 * reading, and the ServerTest fixture that starts one TempServer per test. Replies are pugi
 * documents whose root element holds fields such as isSuccess, error and sessionid, which Text,
 * Succeeded and Error read. The fixture logs in as admin once per test and caches that session,
 * and AddUser, SetRoles and AddAccount all act through the service's own endpoints with it.
 */
#include "tests/server/server_fixture.hpp"

#include "server/roles.hpp"

namespace server_test {

std::vector<std::string> Backends() { return {"sqlite", "postgresql"}; }

// The parameter string itself names each test instance, e.g. sqlite.
std::string BackendName(const ::testing::TestParamInfo<std::string>& backend) { return backend.param; }

wire::XmlElement Request(const std::string& root, Fields fields) {
    wire::XmlElement element(root);
    for (const auto& [name, value] : fields) element.Add(name, value);
    return element;
}

// An absent field reads as an empty string, since pugi gives empty text for a missing child.
std::string Text(const pugi::xml_document& reply, const char* name) {
    return reply.document_element().child(name).text().get();
}

bool Succeeded(const pugi::xml_document& reply) { return Text(reply, "isSuccess") == "1"; }

std::string Error(const pugi::xml_document& reply) {
    // Also asserts the call failed, so a test expecting a message fails if the call succeeded.
    EXPECT_EQ(Text(reply, "isSuccess"), "0");
    return Text(reply, "error");
}

void ServerTest::SetUp() {
    // Test names are fixed when the tests are built; whether PostgreSQL is there is known only now.
    if (GetParam() == "postgresql" && test_support::TestPostgresUrl().empty()) {
        // GTEST_SKIP returns from SetUp, leaving server_ unset for this test.
        GTEST_SKIP() << "QUILLMARK_TEST_PG is not set";
    }
    // An empty URL is passed for the SQLite backend.
    server_ = std::make_unique<test_support::TempServer>(
        GetParam() == "postgresql" ? test_support::TestPostgresUrl() : std::string());
}

pugi::xml_document ServerTest::Call(const std::string& path, const wire::XmlElement& request) {
    return test_support::Call(server_->Port(), path, request.Serialize());
}

std::string ServerTest::Login(const std::string& user, const std::string& password) {
    const auto reply = Call("/Login", Request("Login", {{"user", user}, {"password", password}}));
    EXPECT_TRUE(Succeeded(reply)) << Text(reply, "error");
    return Text(reply, "sessionid");
}

std::string ServerTest::Admin() {
    // The first call logs in; later calls in the same test reuse that session.
    if (admin_.empty()) admin_ = Login("admin", test_support::TempServer::kAdminPassword);
    return admin_;
}

std::string ServerTest::AddUser(const std::string& name, const std::vector<std::string>& roles,
                                const std::string& password) {
    const auto reply = Call("/CreateUser", Request("CreateUser", {{"username", name},
                                                                  {"fullname", name + " full"},
                                                                  {"description", ""},
                                                                  {"password", password},
                                                                  {"sessionid", Admin()},
                                                                  {"isenabled", "1"}}));
    EXPECT_TRUE(Succeeded(reply)) << Text(reply, "error");
    // The new userid goes straight to SetRoles, which runs even for an empty list, so the user
    // ends with exactly the named roles.
    const std::string id = Text(reply, "userid");
    SetRoles(id, roles);
    return id;
}

std::string ServerTest::SetRoles(const std::string& userId, const std::vector<std::string>& names) {
    wire::XmlElement request("UpdateUserRoles");
    request.Add("userid", userId).Add("sessionid", Admin());
    auto& list = request.AddGroup("Roles");
    for (const auto& name : names) {
        // Names are matched against roles::All(); an unknown name adds nothing, and a name given
        // twice adds its role twice.
        for (const auto& role : roles::All()) {
            if (role.name == name) list.AddGroup("Role").Add("roleid", std::to_string(role.id));
        }
    }
    const auto reply = Call("/UpdateUserRoles", request);
    EXPECT_TRUE(Succeeded(reply)) << Text(reply, "error");
    // Returns the reply's error text, empty when the update succeeded.
    return Text(reply, "error");
}

std::string ServerTest::AddAccount(const std::string& parentId, const std::string& name, const std::string& type) {
    auto request = Request("CreateAccount",
                           {{"sessionid", Admin()}, {"pcode", parentId}, {"name", name}, {"description", "d"}});
    // acctype is sent only when a type is given.
    if (!type.empty()) request.Add("acctype", type);
    const auto reply = Call("/CreateAccount", request);
    EXPECT_TRUE(Succeeded(reply)) << Text(reply, "error");
    // Returns the id field of the reply, empty if the call failed.
    return Text(reply, "id");
}

}  // namespace server_test
