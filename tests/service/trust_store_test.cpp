// The file of pinned certificates.
#include <gtest/gtest.h>

#include "service/call_error.hpp"
#include "service/trust_store.hpp"
#include "tests/support/tls_test_certificates.hpp"

namespace service_test {
namespace {

using service::TrustStore;

const std::string kFirst =
    "AA:BB:CC:DD:EE:FF:00:11:22:33:44:55:66:77:88:99:AA:BB:CC:DD:EE:FF:00:11:22:33:44:55:66:77:88:"
    "99";
const std::string kSecond =
    "01:23:45:67:89:AB:CD:EF:01:23:45:67:89:AB:CD:EF:01:23:45:67:89:AB:CD:EF:01:23:45:67:89:AB:CD:"
    "EF";

class TrustStoreTest : public ::testing::Test {
protected:
    std::filesystem::path File() const { return scratch_.Path() / "config" / "trusted-servers"; }
    test_support::ScratchDirectory scratch_;
};

TEST_F(TrustStoreTest, AMissingFileHoldsNoPins) {
    EXPECT_EQ(TrustStore(File()).Find("books.example", 443), std::nullopt);
}

TEST_F(TrustStoreTest, PinsArePerHostAndPortAndSurviveANewStore) {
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

TEST_F(TrustStoreTest, RefusesWhatCouldNotBeReadBack) {
    const TrustStore store(File());
    EXPECT_THROW(store.Pin("books.example", 8443, "AA:BB"), service::CallError);
    EXPECT_THROW(store.Pin("books example", 8443, kFirst), service::CallError);
    EXPECT_THROW(store.Pin("", 8443, kFirst), service::CallError);
    EXPECT_FALSE(std::filesystem::exists(File()));
}

}  // namespace
}  // namespace service_test
