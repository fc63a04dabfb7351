// Who changed what besides vouchers: users, roles, passwords, options, opening balances and
// accounts leave entries in the audit trail; a logout ends the session.
#include "server/roles.hpp"
#include "tests/server/books_fixture.hpp"

namespace server_test {
namespace {

// One audit_log row without its id and time.
struct Entry {
    std::string user, action, subject, before, after;
};

class AuditTrail : public BooksTest {
protected:
    // Entries of one action in id order, which is the order they were written.
    std::vector<Entry> Entries(const std::string& action) {
        store::Transaction tx(Server().Database(), store::Intent::Read);
        std::vector<Entry> entries;
        // Bound to the statement once; each fetch overwrites it, so the push_back keeps a copy of
        // every row.
        Entry entry;
        soci::statement st = (tx.Sql().prepare << "SELECT user_name, action, subject, content_before, content_after"
                                                  " FROM audit_log WHERE action = :a ORDER BY id",
                              soci::use(action), soci::into(entry.user), soci::into(entry.action),
                              soci::into(entry.subject), soci::into(entry.before), soci::into(entry.after));
        st.execute();
        while (st.fetch()) entries.push_back(entry);
        return entries;
    }
    // Joins the subject and both contents of every entry into one text, so a test can search the
    // whole trail at once.
    std::string AllText() {
        store::Transaction tx(Server().Database(), store::Intent::Read);
        std::string all, row;
        soci::statement st = (tx.Sql().prepare << "SELECT subject || content_before || content_after FROM audit_log",
                              soci::into(row));
        st.execute();
        while (st.fetch()) all += row + "\n";
        return all;
    }
};

TEST_P(AuditTrail, UserChangesPasswordResetsAndRolesAreRecordedWithoutPasswords) {
    // Adding a user writes two entries: user-create and roles.
    const std::string id = AddUser("clerk", {"NEW_DEBIT_VOUCHER"}, "first-password-1");
    auto created = Entries("user-create");
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(created[0].user, "admin");
    EXPECT_EQ(created[0].subject, "user clerk");
    // User records are "field: value" lines, and no password field is among them.
    EXPECT_EQ(created[0].after, "full name: clerk full\ndescription: \nenabled: yes");
    const auto roles = Entries("roles");
    ASSERT_EQ(roles.size(), 1u);
    // A new user had no roles, so before is empty.
    EXPECT_EQ(roles[0].before, "");
    EXPECT_EQ(roles[0].after, "NEW_DEBIT_VOUCHER");

    // A single request changes the name, the description and the password; the checks below expect
    // separate user-modify and password-reset entries from it.
    const auto modified = Call("/ModifyUser", Request("ModifyUser", {{"userid", id},
                                                                     {"fullname", "Clerk Two"},
                                                                     {"description", "nights"},
                                                                     {"password", "second-password-2"},
                                                                     {"sessionid", Admin()},
                                                                     {"isenabled", "1"}}));
    ASSERT_TRUE(Succeeded(modified)) << Text(modified, "error");
    const auto changed = Entries("user-modify");
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed[0].before, "full name: clerk full\ndescription: \nenabled: yes");
    EXPECT_EQ(changed[0].after, "full name: Clerk Two\ndescription: nights\nenabled: yes");
    const auto resets = Entries("password-reset");
    ASSERT_EQ(resets.size(), 1u);
    // The reset entry says who set the password and holds nothing of its value.
    EXPECT_EQ(resets[0].after, "password set by admin");

    // The clerk logs in with the password the admin set and changes it, so this entry's user is
    // the clerk.
    const auto session = Login("clerk", "second-password-2");
    ASSERT_TRUE(Succeeded(Call("/ChangePassword", Request("ChangePassword", {{"sessionid", session},
                                                                             {"oldpassword", "second-password-2"},
                                                                             {"newpassword", "third-password-3"}}))));
    const auto changes = Entries("password-change");
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].user, "clerk");

    const std::string all = AllText();
    // The three passwords and the argon2 hash prefix must appear nowhere in the trail, neither in
    // the clear nor hashed.
    for (const char* secret : {"first-password-1", "second-password-2", "third-password-3", "$argon2"}) {
        EXPECT_EQ(all.find(secret), std::string::npos) << secret;
    }
}

TEST_P(AuditTrail, OptionsOpeningBalancesAndAccountsAreRecorded) {
    wire::XmlElement options("ModifyOptions");
    options.AddGroup("Options").Add("companyname", "Harbour").Add("acccash", "1-1-1").Add("acccashbank", "1-1-2")
        .Add("accreceiveable", "1-2").Add("accpayable", "2-1");
    options.Add("sessionid", Admin());
    ASSERT_TRUE(Succeeded(Call("/ModifyOptions", options)));
    const auto optionEntries = Entries("options");
    ASSERT_EQ(optionEntries.size(), 1u);
    // By these expectations, an option that had no value before the change is absent from before,
    // while one that already had a value shows as a "name: value" line.
    EXPECT_EQ(optionEntries[0].before.find("companyname"), std::string::npos) << optionEntries[0].before;
    EXPECT_NE(optionEntries[0].before.find("acccashbank: 1-1-2\n"), std::string::npos) << optionEntries[0].before;
    EXPECT_NE(optionEntries[0].after.find("companyname: Harbour\n"), std::string::npos) << optionEntries[0].after;

    wire::XmlElement balances("UpdateOpeningBalances");
    balances.Add("sessionid", Admin());
    auto& rows = balances.AddGroup("Accounts");
    rows.AddGroup("Account").Add("acccode", "1-1-1").Add("opendb", "500").Add("opencr", "");
    rows.AddGroup("Account").Add("acccode", "3").Add("opendb", "").Add("opencr", "500");
    // This row changes nothing, and the expected texts leave it out of both before and after; only
    // the two changed accounts are recorded, with amounts to two decimals.
    rows.AddGroup("Account").Add("acccode", "5").Add("opendb", "").Add("opencr", "");  // unchanged
    ASSERT_TRUE(Succeeded(Call("/UpdateOpeningBalances", balances)));
    const auto opening = Entries("opening-balances");
    ASSERT_EQ(opening.size(), 1u);
    EXPECT_EQ(opening[0].before, "1-1-1 debit 0.00 credit 0.00\n3 debit 0.00 credit 0.00\n");
    EXPECT_EQ(opening[0].after, "1-1-1 debit 500.00 credit 0.00\n3 debit 0.00 credit 500.00\n");

    // The new account receives code 5-1, as the create entry's subject shows.
    const std::string rent = AddAccount("10", "Rent");  // under Expenses
    ASSERT_TRUE(Succeeded(Call("/ModifyAccount", Request("ModifyAccount", {{"sessionid", Admin()},
                                                                           {"acccode", rent},
                                                                           {"name", "Office rent"},
                                                                           {"description", "monthly"}}))));
    const auto made = Entries("account-create");
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0].subject, "account 5-1");
    const auto renamed = Entries("account-modify");
    ASSERT_EQ(renamed.size(), 1u);
    // The before state holds the description that AddAccount gave the account.
    EXPECT_EQ(renamed[0].before, "name: Rent\ndescription: d");
    EXPECT_EQ(renamed[0].after, "name: Office rent\ndescription: monthly");
}

TEST_P(AuditTrail, LogoutEndsTheSessionOnly) {
    // A second admin session of its own, so ending it can be told apart from the session Admin()
    // uses.
    const auto session = Login("admin", test_support::TempServer::kAdminPassword);
    const auto other = Admin();
    ASSERT_TRUE(Succeeded(Call("/Logout", Request("Logout", {{"sessionid", session}}))));
    // The ended session is refused from then on, while the other admin session still works.
    EXPECT_EQ(Text(Call("/GetOptions", Request("GetOptions", {{"sessionid", session}})), "errorcode"),
              "SESSION_EXPIRED");
    EXPECT_TRUE(Succeeded(Call("/GetOptions", Request("GetOptions", {{"sessionid", other}}))));
}

QUILLMARK_ON_EVERY_BACKEND(AuditTrail);

}  // namespace
}  // namespace server_test
