// Login, session expiry, password changes and the slowing of repeated failed logins.
#include <regex>
#include <sstream>

#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include "server/passwords.hpp"
#include "tests/server/server_fixture.hpp"

namespace server_test {
namespace {

// Adds reply-returning helpers to ServerTest, so tests can inspect refusals rather than stop at
// the first failed call.
class SessionsAccess : public ServerTest {
protected:
    // GetOptions needs nothing but a session, so its success is used throughout as the probe of
    // whether a session is still accepted.
    pugi::xml_document Options(const std::string& session) {
        return Call("/GetOptions", Request("GetOptions", {{"sessionid", session}}));
    }
    // Checks both the message and the SESSION_EXPIRED code, so unknown, idle, timed-out and ended
    // sessions must all reply identically.
    void ExpectExpired(const std::string& session) {
        const auto reply = Options(session);
        EXPECT_EQ(Error(reply), "Your session has expired. Please log in again.");
        EXPECT_EQ(Text(reply, "errorcode"), "SESSION_EXPIRED");
    }
    // Unlike the fixture's Login, this never fails the test itself, so refused logins can be
    // examined.
    pugi::xml_document TryLogin(const std::string& user, const std::string& password) {
        return Call("/Login", Request("Login", {{"user", user}, {"password", password}}));
    }
};

TEST_P(SessionsAccess, LoginRepliesUserIdSessionAndEveryRoleOfAdmin) {
    const auto reply = TryLogin("admin", test_support::TempServer::kAdminPassword);
    ASSERT_TRUE(Succeeded(reply)) << Text(reply, "error");
    // In fresh books the admin that setup creates is the first user, id 1.
    EXPECT_EQ(Text(reply, "userid"), "1");
    // The session id is exactly 64 lowercase hex characters, 256 bits, with nothing else around
    // them.
    EXPECT_TRUE(std::regex_match(Text(reply, "sessionid"), std::regex("[0-9a-f]{64}")));
    std::vector<std::string> names;
    for (auto role : reply.document_element().child("Roles").children("Role")) {
        names.emplace_back(role.child("name").text().get());
    }
    // The admin holds all 22 roles, in a fixed order whose first and last are checked.
    ASSERT_EQ(names.size(), 22u);
    EXPECT_EQ(names.front(), "MANAGE_OPTIONS");
    EXPECT_EQ(names.back(), "REPORT_OPENING_BALANCES");
}

// Wrong password, unknown user, all empty and empty password give one message, so a reply never
// tells whether the user exists.
TEST_P(SessionsAccess, EveryFailedLoginSaysTheSame) {
    for (const auto& [user, password] : std::vector<std::pair<std::string, std::string>>{
             {"admin", "wrong-password"}, {"nobody", test_support::TempServer::kAdminPassword}, {"", ""},
             {"admin", ""}}) {
        EXPECT_EQ(Error(TryLogin(user, password)), "Invalid user name or password.") << user;
    }
}

// Admin() makes the only session in these fresh books, so the single row read is its stored form.
TEST_P(SessionsAccess, SessionIdsAreStoredOnlyAsHashes) {
    const std::string session = Admin();
    store::Transaction tx(Server().Database(), store::Intent::Read);
    std::string stored;
    tx.Sql() << "SELECT token_hash FROM sessions", soci::into(stored);
    EXPECT_NE(stored, session);
    EXPECT_EQ(stored, passwords::HashSessionId(session));
}

TEST_P(SessionsAccess, UnknownForgedAndEmptySessionsAreExpired) {
    // Logging in first puts a real session in the table, so the forged ids are judged against a
    // non-empty one.
    Admin();
    // Right length and alphabet, but matching no session.
    ExpectExpired(std::string(64, 'a'));
    ExpectExpired("");
    ExpectExpired("not-a-session");
}

// Worked limits: 90 idle minutes pass twice, then 2 idle hours expire the session, so the idle
// limit lies above 90 minutes and at most 2 hours.
TEST_P(SessionsAccess, IdleSessionExpiresButUseKeepsItAlive) {
    const std::string session = Admin();
    Server().AdvanceClock(90 * 60);
    EXPECT_TRUE(Succeeded(Options(session)));
    Server().AdvanceClock(90 * 60);  // 3 h after login, 1.5 h after the last use
    EXPECT_TRUE(Succeeded(Options(session)));
    Server().AdvanceClock(2 * 3600);
    ExpectExpired(session);
}

// Used hourly, the session still passes at hour 11 but expires at hour 12, though idle only an
// hour there: a fixed lifetime from login.
TEST_P(SessionsAccess, SessionEndsAfterTwelveHoursHoweverBusy) {
    const std::string session = Admin();
    for (int hour = 1; hour < 12; ++hour) {
        Server().AdvanceClock(3600);
        ASSERT_TRUE(Succeeded(Options(session))) << "hour " << hour;
    }
    Server().AdvanceClock(3600);
    ExpectExpired(session);
}

// Five wrong passwords make even the right one refused; one second later it is accepted, so the
// delay after five failures is at most a second.
TEST_P(SessionsAccess, RepeatedFailuresSlowDownLoginsOfThatUser) {
    AddUser("clerk", {});
    // The first five failures get the ordinary message, not the slowing one.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(Error(TryLogin("clerk", "wrong")), "Invalid user name or password.");
    const auto refused = TryLogin("clerk", "password-123");
    EXPECT_NE(Error(refused).find("Too many failed logins"), std::string::npos) << Error(refused);
    Server().AdvanceClock(1);
    EXPECT_TRUE(Succeeded(TryLogin("clerk", "password-123")));
    // A success forgets the failures of the user.
    EXPECT_EQ(Error(TryLogin("clerk", "wrong")), "Invalid user name or password.");
    EXPECT_TRUE(Succeeded(TryLogin("clerk", "password-123")));
}

// The session made before the user is disabled must end with it, not merely new logins.
TEST_P(SessionsAccess, DisabledUserCannotLogInAndLosesItsSessions) {
    const auto id = AddUser("clerk", {});
    const auto session = Login("clerk", "password-123");
    const auto reply = Call("/ModifyUser", Request("ModifyUser", {{"username", "clerk"},
                                                                  {"fullname", ""},
                                                                  {"description", ""},
                                                                  {"password", ""},
                                                                  {"userid", id},
                                                                  {"sessionid", Admin()},
                                                                  {"isenabled", "0"}}));
    ASSERT_TRUE(Succeeded(reply)) << Text(reply, "error");
    ExpectExpired(session);
    EXPECT_FALSE(Succeeded(TryLogin("clerk", "password-123")));
}

// Two sessions of one user: the change goes through the first, and only the second must end.
TEST_P(SessionsAccess, ChangePasswordChecksTheOldOneAndEndsOtherSessions) {
    AddUser("clerk", {});
    const auto first = Login("clerk", "password-123");
    const auto second = Login("clerk", "password-123");
    const auto change = [&](const std::string& oldPassword, const std::string& newPassword) {
        return Call("/ChangePassword", Request("ChangePassword", {{"sessionid", first},
                                                                  {"oldpassword", oldPassword},
                                                                  {"newpassword", newPassword}}));
    };
    EXPECT_EQ(Error(change("wrong", "new-password-1")), "The current password is not correct.");
    EXPECT_EQ(Error(change("password-123", "short")), "A password must have at least 8 characters.");
    // Both refused changes left the other session working.
    EXPECT_TRUE(Succeeded(Options(second)));  // refusals changed nothing

    // The new password holds '=' and a space, so it has to survive the request's encoding intact
    // for the later login to succeed.
    ASSERT_TRUE(Succeeded(change("password-123", "new=pass word")));
    EXPECT_TRUE(Succeeded(Options(first)));
    ExpectExpired(second);
    EXPECT_FALSE(Succeeded(TryLogin("clerk", "password-123")));
    EXPECT_TRUE(Succeeded(TryLogin("clerk", "new=pass word")));
}

// Swaps in a logger writing to a string and puts the previous one back before any check, so later
// tests log as before.
TEST_P(SessionsAccess, TheLogNamesRequestsButNeverPasswordsOrSessionIds) {
    std::ostringstream captured;
    auto previous = spdlog::default_logger();
    spdlog::set_default_logger(std::make_shared<spdlog::logger>(
        "captured", std::make_shared<spdlog::sinks::ostream_sink_mt>(captured)));
    const auto session = Admin();
    Options(session);
    TryLogin("admin", "a-wrong-password");
    Call("/ChangePassword", Request("ChangePassword", {{"sessionid", session},
                                                      {"oldpassword", test_support::TempServer::kAdminPassword},
                                                      {"newpassword", "the-new-password"}}));
    spdlog::set_default_logger(previous);
    const std::string log = captured.str();
    // Each request is logged as its path, the user's name and a result word.
    EXPECT_NE(log.find("/GetOptions user=admin result=ok"), std::string::npos) << log;
    EXPECT_NE(log.find("/Login user=admin result=refused"), std::string::npos) << log;
    // Neither the session id nor the hash stored for it may appear, besides every password sent.
    for (const std::string& secret : {std::string(test_support::TempServer::kAdminPassword),
                                     std::string("a-wrong-password"), std::string("the-new-password"), session,
                                     passwords::HashSessionId(session)}) {
        EXPECT_EQ(log.find(secret), std::string::npos) << secret;
    }
}

// Runs every SessionsAccess test once per back end.
QUILLMARK_ON_EVERY_BACKEND(SessionsAccess);

}  // namespace
}  // namespace server_test
