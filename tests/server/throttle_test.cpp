// The slowing of wrong passwords: per user and address, per address, and per user from
// addresses it never logged in from; for logins and password changes alike.
#include <atomic>
#include <future>
#include <thread>

#include "tests/server/books_fixture.hpp"
#include "wire/reply.hpp"

namespace server_test {
namespace {

class Throttle : public ServerTest {
protected:
    // A login as if from `address`.
    pugi::xml_document LoginFrom(const std::string& address, const std::string& user, const std::string& password) {
        const auto body = Request("Login", {{"user", user}, {"password", password}}).Serialize();
        return wire::ParseXml(Server().Service().Handle("/Login", body, address).body);
    }
    static bool Throttled(const pugi::xml_document& reply) {
        return Text(reply, "error").starts_with("Too many failed logins");
    }
    pugi::xml_document ChangePassword(const std::string& session, const std::string& oldPassword,
                                      const std::string& newPassword) {
        return Call("/ChangePassword", Request("ChangePassword", {{"sessionid", session},
                                                                  {"oldpassword", oldPassword},
                                                                  {"newpassword", newPassword}}));
    }
    const std::string kAdminPassword = test_support::TempServer::kAdminPassword;
};

// Wrong passwords from one address slow down that address, not the user everywhere: whoever
// guesses at admin's password cannot keep admin out.
TEST_P(Throttle, FailuresFromOneAddressDoNotShutTheUserOutElsewhere) {
    for (int i = 0; i < 5; ++i) EXPECT_EQ(Error(LoginFrom("198.51.100.9", "admin", "guess")), "Invalid user name or password.");
    EXPECT_TRUE(Throttled(LoginFrom("198.51.100.9", "admin", kAdminPassword)));
    EXPECT_TRUE(Succeeded(LoginFrom("192.0.2.10", "admin", kAdminPassword)));
    // One try every few minutes from the guessing address keeps only that address waiting.
    for (int i = 0; i < 6; ++i) {
        Server().AdvanceClock(300);
        LoginFrom("198.51.100.9", "admin", "guess");
        EXPECT_TRUE(Succeeded(LoginFrom("192.0.2.10", "admin", kAdminPassword))) << i;
    }
}

// Guesses spread over many addresses meet the per-user limit, which spares the addresses the
// user logged in from before.
TEST_P(Throttle, GuessesFromManyAddressesMeetAFarHigherPerUserLimit) {
    Admin();  // the test's own address is known too, for making a user below
    ASSERT_TRUE(Succeeded(LoginFrom("192.0.2.10", "admin", kAdminPassword)));
    for (int i = 0; i < 100; ++i) {
        const std::string address = "198.51.100." + std::to_string(i + 1);
        ASSERT_EQ(Error(LoginFrom(address, "admin", "guess")), "Invalid user name or password.") << i;
    }
    EXPECT_TRUE(Throttled(LoginFrom("203.0.113.1", "admin", "guess")));
    EXPECT_TRUE(Throttled(LoginFrom("203.0.113.2", "admin", kAdminPassword)));
    EXPECT_TRUE(Succeeded(LoginFrom("192.0.2.10", "admin", kAdminPassword)));
    // Another user is not held back by admin's failures.
    AddUser("clerk", {});
    EXPECT_TRUE(Succeeded(LoginFrom("203.0.113.3", "clerk", "password-123")));
}

// Every attempt is counted before its password is checked, so wrong logins sent at once get no
// more tries than wrong logins sent one by one.
TEST_P(Throttle, SimultaneousWrongLoginsCannotSlipPastTheLimit) {
    constexpr int kAttempts = 24;
    std::vector<std::future<std::string>> replies;
    std::atomic<bool> go{false};
    for (int i = 0; i < kAttempts; ++i) {
        replies.push_back(std::async(std::launch::async, [&] {
            while (!go) std::this_thread::yield();
            return Text(LoginFrom("198.51.100.77", "admin", "guess"), "error");
        }));
    }
    go = true;
    int checked = 0, throttled = 0;
    for (auto& reply : replies) {
        const auto error = reply.get();
        if (error == "Invalid user name or password.") ++checked;
        if (error.starts_with("Too many failed logins")) ++throttled;
    }
    EXPECT_EQ(checked, 5);
    EXPECT_EQ(throttled, kAttempts - 5);
}

TEST_P(Throttle, ASuccessForgetsTheFailuresOfThatUserAndAddressOnly) {
    for (int i = 0; i < 4; ++i) LoginFrom("198.51.100.9", "admin", "guess");
    ASSERT_TRUE(Succeeded(LoginFrom("198.51.100.9", "admin", kAdminPassword)));
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(Error(LoginFrom("198.51.100.9", "admin", "guess")), "Invalid user name or password.") << i;
    }
    EXPECT_TRUE(Throttled(LoginFrom("198.51.100.9", "admin", kAdminPassword)));
}

TEST_P(Throttle, WrongOldPasswordsAreSlowedDownLikeLogins) {
    AddUser("clerk", {});
    const auto session = Login("clerk", "password-123");
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(Error(ChangePassword(session, "guess", "new-password-1")), "The current password is not correct.");
    }
    const auto refused = ChangePassword(session, "password-123", "new-password-1");
    EXPECT_TRUE(Error(refused).starts_with("Too many wrong passwords. Please wait")) << Error(refused);
    // Not counted: a new password that breaks the rules is refused before anything is hashed.
    Server().AdvanceClock(2);
    EXPECT_EQ(Error(ChangePassword(session, "password-123", "short")), "A password must have at least 8 characters.");
    ASSERT_TRUE(Succeeded(ChangePassword(session, "password-123", "new-password-1")));
    EXPECT_TRUE(Succeeded(Call("/GetOptions", Request("GetOptions", {{"sessionid", session}}))));
    EXPECT_EQ(Error(ChangePassword(session, "guess", "new-password-2")), "The current password is not correct.");
}

QUILLMARK_ON_EVERY_BACKEND(Throttle);

// With hashes that take a noticeable while, a password change must not hold up other writers:
// its two hashes run outside its write transactions. The account made meanwhile is answered
// before the change.
TEST(PasswordHashing, APasswordChangeDoesNotHoldUpOtherWriters) {
    test_support::TempServer server({}, {}, passwords::Cost::Interactive);
    const auto login = test_support::Call(server.Port(), "/Login",
                                          Request("Login", {{"user", "admin"}, {"password", test_support::TempServer::kAdminPassword}})
                                              .Serialize());
    const std::string session = Text(login, "sessionid");
    std::atomic<int> order{0};
    int changeDone = 0, saveDone = 0;
    std::thread change([&] {
        const auto reply = test_support::Call(
            server.Port(), "/ChangePassword",
            Request("ChangePassword", {{"sessionid", session},
                                       {"oldpassword", test_support::TempServer::kAdminPassword},
                                       {"newpassword", "another-password-1"}})
                .Serialize());
        EXPECT_TRUE(Succeeded(reply)) << Text(reply, "error");
        changeDone = ++order;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(150));  // the change is hashing by now
    const auto saved = test_support::Call(
        server.Port(), "/CreateAccount",
        Request("CreateAccount", {{"sessionid", session}, {"pcode", "5"}, {"name", "Rent"}, {"description", ""}})
            .Serialize());
    EXPECT_TRUE(Succeeded(saved)) << Text(saved, "error");
    saveDone = ++order;
    change.join();
    EXPECT_LT(saveDone, changeDone);
}

}  // namespace
}  // namespace server_test
