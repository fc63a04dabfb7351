// The slowing of wrong passwords: per user and address, per address, and per user from
// addresses it never logged in from; for logins and password changes alike.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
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

// Holds each password hash at its start until the test lets it go.
struct HeldHashes {
    static inline std::mutex mutex;
    static inline std::condition_variable changed;
    static inline int started = 0;
    static inline int released = 0;

    static void Hold() {
        std::unique_lock lock(mutex);
        const int mine = ++started;
        changed.notify_all();
        changed.wait(lock, [&] { return released >= mine; });
    }
    static bool WaitForStart(int count) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(30), [&] { return started >= count; });
    }
    static void Release(int count) {
        std::lock_guard lock(mutex);
        released = count;
        changed.notify_all();
    }
};

// A password change must not hold up other writers while it hashes: both its hashes (the old
// password's check and the new one's hash) run outside its write transactions. Each hash is held
// while an account is made; were it inside a write transaction, the account would wait for it.
TEST(PasswordHashing, APasswordChangeDoesNotHoldUpOtherWriters) {
    test_support::TempServer server;
    const auto login = test_support::Call(server.Port(), "/Login",
                                          Request("Login", {{"user", "admin"}, {"password", test_support::TempServer::kAdminPassword}})
                                              .Serialize());
    const std::string session = Text(login, "sessionid");
    passwords::SetHashStartedHook(&HeldHashes::Hold);
    std::thread change([&] {
        const auto reply = test_support::Call(
            server.Port(), "/ChangePassword",
            Request("ChangePassword", {{"sessionid", session},
                                       {"oldpassword", test_support::TempServer::kAdminPassword},
                                       {"newpassword", "another-password-1"}})
                .Serialize());
        EXPECT_TRUE(Succeeded(reply)) << Text(reply, "error");
    });
    for (int hash = 1; hash <= 2; ++hash) {
        ASSERT_TRUE(HeldHashes::WaitForStart(hash)) << "hash " << hash << " never began";
        auto saved = std::async(std::launch::async, [&] {
            return test_support::Call(server.Port(), "/CreateAccount",
                                      Request("CreateAccount", {{"sessionid", session},
                                                                {"pcode", "5"},
                                                                {"name", "Rent " + std::to_string(hash)},
                                                                {"description", ""}})
                                          .Serialize());
        });
        const bool savedWhileHashing = saved.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
        HeldHashes::Release(hash);
        EXPECT_TRUE(savedWhileHashing) << "the account waited for hash " << hash;
        const auto reply = saved.get();
        EXPECT_TRUE(Succeeded(reply)) << Text(reply, "error");
    }
    change.join();
    passwords::SetHashStartedHook(nullptr);
    EXPECT_EQ(HeldHashes::started, 2);
}

}  // namespace
}  // namespace server_test
