// The file of pinned certificates.
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "service/call_error.hpp"
#include "service/trust_store.hpp"
#include "tests/support/tls_test_certificates.hpp"

namespace service_test {
namespace {

using service::TrustStore;

// Both fingerprints are written in upper case, the form Find returns.
const std::string kFirst =
    "AA:BB:CC:DD:EE:FF:00:11:22:33:44:55:66:77:88:99:AA:BB:CC:DD:EE:FF:00:11:22:33:44:55:66:77:88:"
    "99";
const std::string kSecond =
    "01:23:45:67:89:AB:CD:EF:01:23:45:67:89:AB:CD:EF:01:23:45:67:89:AB:CD:EF:01:23:45:67:89:AB:CD:"
    "EF";

class TrustStoreTest : public ::testing::Test {
protected:
    // The store sits in a config subdirectory of the fixture's scratch directory.
    std::filesystem::path File() const { return scratch_.Path() / "config" / "trusted-servers"; }
    test_support::ScratchDirectory scratch_;
};

// A store over a file that was never written answers the lookup with no pin rather than failing.
TEST_F(TrustStoreTest, AMissingFileHoldsNoPins) {
    EXPECT_EQ(TrustStore(File()).Find("books.example", 443), std::nullopt);
}

TEST_F(TrustStoreTest, PinsArePerHostAndPortAndSurviveANewStore) {
    // The first pin is given in lower case under a mixed-case host, and a store built after both
    // writes finds it in upper case under any casing of the host; the pins at 8443 and 9443 live
    // side by side, and neither answers for 443 or for another host.
    TrustStore(File()).Pin("Books.Example", 8443,
                           "aa:bb:cc:dd:ee:ff:00:11:22:33:44:55:66:77:88:99:"
                           "aa:bb:cc:dd:ee:ff:00:11:22:33:44:55:66:77:88:99");
    TrustStore(File()).Pin("books.example", 9443, kSecond);

    const TrustStore store(File());
    EXPECT_EQ(store.Find("books.example", 8443), kFirst);
    EXPECT_EQ(store.Find("BOOKS.EXAMPLE", 8443), kFirst);
    EXPECT_EQ(store.Find("books.example", 9443), kSecond);
    EXPECT_EQ(store.Find("books.example", 443), std::nullopt);
    EXPECT_EQ(store.Find("other.example", 8443), std::nullopt);
}

// A second pin for books.example at 8443 replaces the first, and Forget leaves ledger.example's
// pin in place although it has the same port and fingerprint.
TEST_F(TrustStoreTest, PinningAgainReplacesAndForgetRemovesOnlyThatPin) {
    const TrustStore store(File());
    store.Pin("books.example", 8443, kFirst);
    store.Pin("ledger.example", 8443, kFirst);
    store.Pin("books.example", 8443, kSecond);
    EXPECT_EQ(store.Find("books.example", 8443), kSecond);

    store.Forget("books.example", 8443);
    EXPECT_EQ(store.Find("books.example", 8443), std::nullopt);
    EXPECT_EQ(store.Find("ledger.example", 8443), kFirst);
}

TEST_F(TrustStoreTest, ADamagedFileIsReportedWithItsLineRatherThanIgnored) {
    std::filesystem::create_directories(File().parent_path());
    test_support::WriteTextFile(
        File(), "# pins\nbooks.example 8443 " + kFirst + "\nbooks.example 8443 nonsense\n");
    try {
        TrustStore(File()).Find("books.example", 8443);
        FAIL() << "a damaged file was read";
    } catch (const service::CallError& error) {
        EXPECT_EQ(error.Kind(), service::FailureKind::TrustFile);
        EXPECT_NE(std::string(error.what()).find("line 3"), std::string::npos) << error.what();
    }
}

// A fingerprint that is too short, a host with a blank and an empty host are each refused with a
// CallError before anything is written, so the file is never created.
TEST_F(TrustStoreTest, RefusesWhatCouldNotBeReadBack) {
    const TrustStore store(File());
    EXPECT_THROW(store.Pin("books.example", 8443, "AA:BB"), service::CallError);
    EXPECT_THROW(store.Pin("books example", 8443, kFirst), service::CallError);
    EXPECT_THROW(store.Pin("", 8443, kFirst), service::CallError);
    EXPECT_FALSE(std::filesystem::exists(File()));
}

// Host names are folded to lower case, recording the same verification twice leaves one line, and
// Forget of the 8443 pin leaves the verified mark for 443; the file then holds only its heading
// and one verified line, both starting with '#'.
TEST_F(TrustStoreTest, VerifiedServersAreKeptBesideThePinsAndReadAsCommentsElsewhere) {
    const TrustStore store(File());
    store.RecordVerified("Books.Example", 443);
    store.Pin("books.example", 8443, kFirst);
    store.RecordVerified("books.example", 443);  // once is enough
    EXPECT_TRUE(store.Look("books.example", 443).verifiedBefore);
    EXPECT_FALSE(store.Look("books.example", 8443).verifiedBefore);
    EXPECT_EQ(store.Find("books.example", 8443), kFirst);
    store.Forget("books.example", 8443);
    EXPECT_TRUE(store.Look("books.example", 443).verifiedBefore);
    std::ifstream in(File());
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "# Server certificates accepted by the user: host port SHA-256 fingerprint\n"
                    "# verified books.example 443\n");
}

// Programs that pin at the same moment each keep their pin: the change is made under a lock, and
// every writer writes its own temporary file.
TEST_F(TrustStoreTest, PinsMadeAtOnceByManyProgramsAreAllKept) {
    // Six processes with fifteen pins each, 90 in all, each process under its own host name so no
    // two pins share a host and port.
    constexpr int kWriters = 6;
    constexpr int kPinsEach = 15;
    std::vector<pid_t> children;
    for (int w = 0; w < kWriters; ++w) {
        // fork gives separate processes, so whatever keeps the writers apart has to hold across
        // processes and not only across threads.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The child leaves through _exit, which skips atexit handlers and static destructors, so
        // its copy of the parent's test runner does no more; a throw becomes exit status 1.
        if (child == 0) {
            try {
                // A fresh TrustStore for each pin, as a separate program would use.
                for (int i = 0; i < kPinsEach; ++i) TrustStore(File()).Pin("host" + std::to_string(w), 1000 + i, kFirst);
            } catch (...) {
                ::_exit(1);
            }
            ::_exit(0);
        }
        children.push_back(child);
    }
    for (const pid_t child : children) {
        int status = 0;
        ::waitpid(child, &status, 0);
        // Each child must exit normally with status 0, meaning all of its pins went through
        // without a throw.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const TrustStore store(File());
    for (int w = 0; w < kWriters; ++w) {
        for (int i = 0; i < kPinsEach; ++i) {
            // All 90 pins must be present; a lost write would show as a missing pin for its writer
            // and port.
            EXPECT_EQ(store.Find("host" + std::to_string(w), 1000 + i), kFirst) << w << " " << i;
        }
    }
    // Only the store file and its lock file may remain; a temporary file left behind by any writer
    // would show here by name.
    for (const auto& entry : std::filesystem::directory_iterator(File().parent_path())) {
        const auto name = entry.path().filename().string();
        EXPECT_TRUE(name == "trusted-servers" || name == "trusted-servers.lock") << name;
    }
}

}  // namespace
}  // namespace service_test
