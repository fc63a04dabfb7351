/*
 * Checks how role ids are read and the exact text of the user, backup and restore requests.
 */
#include <gtest/gtest.h>

#include "app/BackupRequests.hpp"
#include "app/UserRequests.hpp"
#include "wire/error.hpp"

namespace {

// A minus sign and leading zeros are accepted across the whole signed 64-bit range. A plus sign,
// blanks, hex, fractions, exponents, a value one past the maximum and a lone "-" are rejected.
TEST(RoleIds, ReadAsDecimalIntegersOnly) {
    const std::pair<const char*, long long> good[] = {
        {"7", 7}, {"007", 7}, {"0", 0}, {"-3", -3}, {"9223372036854775807", 9223372036854775807LL}};
    for (const auto& [text, value] : good) EXPECT_EQ(app::ReadRoleId(text), value) << text;
    for (const char* bad : {"", "+7", " 7", "7 ", "0x7", "7.0", "1e3", "seven", "9223372036854775808", "-"}) {
        EXPECT_THROW(app::ReadRoleId(bad), wire::WireError) << bad;
    }
}

TEST(AdminRequests, AreWrittenInTheirElementOrder) {
    app::Tdata data;
    data.SetSessionId("s9");
    EXPECT_EQ(app::BuildGetUsersRequest(data), "<GetUsers><sessionid>s9</sessionid></GetUsers>");
    // An enabled flag of false is written as 0. ModifyUser adds userid after the password, and
    // empty fields are still written.
    const app::UserFields user{"u", "F", "", "p w", false};
    EXPECT_EQ(app::BuildCreateUserRequest(data, user),
              "<CreateUser><username>u</username><fullname>F</fullname><description></description><password>p w"
              "</password><sessionid>s9</sessionid><isenabled>0</isenabled></CreateUser>");
    EXPECT_EQ(app::BuildModifyUserRequest(data, {"u", "", "d", "", true}, "3"),
              "<ModifyUser><username>u</username><fullname></fullname><description>d</description><password>"
              "</password><userid>3</userid><sessionid>s9</sessionid><isenabled>1</isenabled></ModifyUser>");
    EXPECT_EQ(app::BuildBackupRequest(data), "<RequestBackup><sessionid>s9</sessionid></RequestBackup>");
    // The restore text is escaped, so "<" becomes "&lt;".
    EXPECT_EQ(app::BuildRestoreRequest(data, "b<1>"),
              "<RequestRestore><sessionid>s9</sessionid><restore>b&lt;1&gt;</restore></RequestRestore>");
}

}  // namespace
