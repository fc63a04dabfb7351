// The account list of a chart reply (order contract, load-stopping failures, name lookup) and the
// requests of the account windows and the company options.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "app/AccountList.hpp"
#include "app/AccountRequests.hpp"
#include "app/CompanyOptions.hpp"
#include "app/General.hpp"
#include "wire/error.hpp"
#include "wire/reply.hpp"

namespace {

// Writes the fields in a fixed order. The `extra` text follows acctype; passing "" leaves the
// description out.
std::string Account(const std::string& id, const std::string& pcode, const std::string& code,
                    const std::string& name, const std::string& extra = "<description>d</description>") {
    return "<Account><id>" + id + "</id><pcode>" + pcode + "</pcode><acccode>" + code + "</acccode><accname>" +
           name + "</accname><acctype>Asset</acctype>" + extra + "</Account>";
}

// What one callback call received: the parent position, the code and the description.
struct Added {
    std::size_t parent;
    std::string code;
    std::string description;
};

// The accounts ReadAccountTree hands on before it stops, and the message it stops with.
std::pair<std::vector<Added>, std::string> Walk(const std::string& reply) {
    // Accounts are pushed as the callback receives them, so whatever came before a throw is
    // returned along with its message. An empty message means no throw.
    const auto doc = wire::ParseXml(reply);
    std::vector<Added> added;
    try {
        app::ReadAccountTree(doc.document_element(), [&](std::size_t parent, const app::AccountRecord& record) {
            added.push_back({parent, std::string(record.acccode), std::string(record.description)});
        });
    } catch (const wire::WireError& failure) {
        return {added, failure.what()};
    }
    return {added, {}};
}

// Position 0 is the top, and position n is the n-th account handed on. Here pcode 2 names Assets,
// the second account, from the first container, and pcode 3 names Bank. The <Other/> element and
// the Account inside <Note> take no position.
TEST(AccountTree, ParentsArePositionsRunningAcrossEveryAccountsContainer) {
    const auto [added, failure] =
        Walk("<R><isSuccess>1</isSuccess><Accounts>" + Account("1", "0", "2", "Liabilities") +
             Account("2", "0", "1", "Assets") + "<Other/></Accounts><Note><Account/></Note><Accounts>" +
             Account("3", "2", "1-2", "Bank") + Account("4", "2", "1-1", "Cash") + Account("5", "3", "1-2-1", "Main") +
             "</Accounts></R>");
    EXPECT_EQ(failure, "");
    ASSERT_EQ(added.size(), 5u);
    const std::vector<std::size_t> parents{0, 0, 2, 2, 3};
    for (std::size_t i = 0; i < added.size(); ++i) EXPECT_EQ(added[i].parent, parents[i]) << added[i].code;
    // Cash (1-1) arrives after Bank (1-2) because the accounts come in reply order.
    EXPECT_EQ(added[3].code, "1-1");  // reply order, not code order
}

// The second <id> is ignored and the first ("7") is kept. The comment and the unknown <other>
// element are skipped, and the CDATA text is read as the name.
TEST(AccountTree, FieldsAreFoundByNameInAnyOrder) {
    const auto doc = wire::ParseXml(
        "<Account><description>Petty</description><!-- note --><acctype>Asset</acctype><id>7</id>"
        "<accname><![CDATA[Cash & co]]></accname><other>x</other><acccode>1-1</acccode><pcode>1</pcode>"
        "<id>8</id></Account>");
    const auto record = app::ReadAccountRecord(doc.document_element());
    EXPECT_STREQ(record.id, "7");
    EXPECT_STREQ(record.pcode, "1");
    EXPECT_STREQ(record.acccode, "1-1");
    EXPECT_STREQ(record.accname, "Cash & co");
    EXPECT_STREQ(record.acctype, "Asset");
    EXPECT_STREQ(record.description, "Petty");
}

// An Account directly under the root is not inside an Accounts container, so the walk hands on
// nothing and does not fail.
TEST(AccountTree, NoAccountsContainerGivesNoAccounts) {
    const auto [added, failure] = Walk("<R><isSuccess>1</isSuccess><Account>" + Account("1", "0", "1", "A") + "</Account></R>");
    EXPECT_TRUE(added.empty());
    EXPECT_EQ(failure, "");
}

// The third account can only name positions 0 to 2. Each broken one stops the walk, so only Assets
// and Cash are handed on and "After" never arrives. " 1" fails because the leading blank is not
// allowed. In the last case the first, empty acccode is the one read.
TEST(AccountTree, BrokenAccountStopsTheWalkAndKeepsWhatCameBefore) {
    struct Case {
        std::string broken;
        std::string message;
    } cases[] = {
        {Account("3", "3", "9", "Forward"), "names the parent position 3, which does not come before it (positions 0 to 2)"},
        {Account("3", "7", "9", "Far"), "names the parent position 7"},
        {Account("3", "-1", "9", "Negative"), "names the parent position -1"},
        {Account("3", "x1", "9", "Word"), "names its parent \"x1\", which is not a whole number"},
        {Account("3", "1.0", "9", "Fraction"), "not a whole number"},
        {Account("3", " 1", "9", "Blank"), "not a whole number"},
        {Account("3", "1", "9", ""), "Element \"accname\" is empty."},
        {Account("3", "1", "", "No code"), "Element \"acccode\" is empty."},
        {"<Account><id>3</id><pcode>1</pcode><acccode>9</acccode><accname>n</accname></Account>",
         "Element \"acctype\" is missing."},
        {"<Account><pcode>1</pcode><acccode>9</acccode><accname>n</accname><acctype>t</acctype></Account>",
         "Element \"id\" is missing."},
        {"<Account><id>3</id><acccode>9</acccode><accname>n</accname><acctype>t</acctype></Account>",
         "Element \"pcode\" is missing."},
        {"<Account><id>3</id><pcode>1</pcode><acccode>9</acccode><accname><b>n</b></accname><acctype>t</acctype>"
         "</Account>",
         "Element \"accname\" does not hold plain text."},
        {"<Account><id>3</id><pcode>1</pcode><acccode>9</acccode><accname>n<b/></accname><acctype>t</acctype>"
         "</Account>",
         "Element \"accname\" does not hold plain text."},
        {"<Account><id>3</id><pcode>1</pcode><acccode>9</acccode><accname><b/>n</accname><acctype>t</acctype>"
         "</Account>",
         "Element \"accname\" does not hold plain text."},
        {"<Account><id>3</id><pcode>1</pcode><acccode>9</acccode><accname>n<![CDATA[m]]></accname>"
         "<acctype>t</acctype></Account>",
         "Element \"accname\" does not hold plain text."},
        {"<Account><id>3</id><pcode>1</pcode><acccode></acccode><acccode>9</acccode><accname>n</accname>"
         "<acctype>t</acctype></Account>",
         "Element \"acccode\" is empty."},
    };
    for (const auto& c : cases) {
        const auto [added, failure] =
            Walk("<R><isSuccess>1</isSuccess><Accounts>" + Account("1", "0", "1", "Assets") +
                 Account("2", "1", "1-1", "Cash") + c.broken + Account("4", "1", "1-2", "After") + "</Accounts></R>");
        // The message is checked by substring, so these cases pin down only the part they quote.
        EXPECT_NE(failure.find(c.message), std::string::npos) << failure;
        ASSERT_EQ(added.size(), 2u) << c.message;
        EXPECT_EQ(added[1].code, "1-1");
    }
}

// A missing or empty description gives "", and a lone blank is kept untrimmed. A description
// holding an element also gives "" without failing, unlike accname.
TEST(AccountTree, DescriptionIsOptionalText) {
    const auto [added, failure] =
        Walk("<R><isSuccess>1</isSuccess><Accounts>" + Account("1", "0", "1", "A", "") +
             Account("2", "0", "2", "B", "<description></description>") +
             Account("3", "0", "3", "C", "<description> </description>") +
             Account("4", "0", "4", "D", "<description><b>x</b></description>") + "</Accounts></R>");
    EXPECT_EQ(failure, "");
    ASSERT_EQ(added.size(), 4u);
    EXPECT_EQ(added[0].description, "");
    EXPECT_EQ(added[1].description, "");
    EXPECT_EQ(added[2].description, " ");
    EXPECT_EQ(added[3].description, "");
}

// The later code "1" overwrites "First". The pcode and the missing id and acctype do not stop the
// build.
TEST(AccountNameLookup, LaterCodesWinAndOnlyCodeAndNameAreRead) {
    const auto doc = wire::ParseXml(
        "<R><isSuccess>1</isSuccess><Accounts><Account><acccode>1</acccode><accname>First</accname></Account>"
        "<Account><pcode>99</pcode><acccode>2</acccode><accname>Two</accname></Account></Accounts>"
        "<Accounts><Account><acccode>1</acccode><accname>Second</accname></Account></Accounts></R>");
    app::AccountNameLookup lookup;
    app::FillAccountNameLookup(doc.document_element(), lookup);
    EXPECT_EQ(lookup, (app::AccountNameLookup{{"1", "Second"}, {"2", "Two"}}));
}

// The lookup is filled in place, so the entry added before the empty name stays after the throw.
TEST(AccountNameLookup, MissingNameStopsTheBuildKeepingEarlierEntries) {
    const auto doc = wire::ParseXml(
        "<R><Accounts><Account><acccode>1</acccode><accname>One</accname></Account>"
        "<Account><acccode>2</acccode><accname></accname></Account>"
        "<Account><acccode>3</acccode><accname>Three</accname></Account></Accounts></R>");
    app::AccountNameLookup lookup;
    EXPECT_THROW(app::FillAccountNameLookup(doc.document_element(), lookup), wire::WireError);
    EXPECT_EQ(lookup, (app::AccountNameLookup{{"1", "One"}}));
}

// The code is the text before the first blank. The name skips the two characters after that blank,
// so "11 A - Odd" gives "- Odd". The name part keeps the blank after the dash and is empty when no
// dash follows.
TEST(AccountCaption, PartsAreCutAtTheFirstBlank) {
    struct Case {
        const char* caption;
        const char* code;
        const char* name;
        const char* namePart;
    } cases[] = {
        {"1101 - Cash in hand", "1101", "Cash in hand", " Cash in hand"},
        {"1-1 - Cash - petty", "1-1", "Cash - petty", " Cash - petty"},
        {"11 A - Odd", "11", "- Odd", " Odd"},
        {"Chart of Accounts", "Chart", " Accounts", ""},
        {"NoBlank", "", "", ""},
        {"9 ", "9", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(app::CaptionCode(c.caption), c.code) << c.caption;
        EXPECT_EQ(app::CaptionName(c.caption), c.name) << c.caption;
        EXPECT_EQ(app::CaptionNamePart(c.caption), c.namePart) << c.caption;
    }
    // AccountCaption replaces the whole earlier text with "code - name".
    std::string caption = "a longer caption left from before";
    app::AccountCaption(caption, "1-1", "Cash");
    EXPECT_EQ(caption, "1-1 - Cash");
}

// Leading and trailing blanks are kept and "&" is escaped. The acctype element appears only when a
// type is passed. Opening balance rows send only the code, debit and credit, and a default row
// still writes all three elements empty.
TEST(AccountRequests, CarryTheirElementsInOrder) {
    app::Tdata data;
    data.SetSessionId("s9");
    EXPECT_EQ(app::BuildChartOfAccountsRequest(data), "<GetChartOfAccounts><sessionid>s9</sessionid></GetChartOfAccounts>");
    EXPECT_EQ(app::BuildCreateAccountRequest(data, "3", " Petty cash", "Till & drawer "),
              "<CreateAccount><sessionid>s9</sessionid><pcode>3</pcode><name> Petty cash</name>"
              "<description>Till &amp; drawer </description></CreateAccount>");
    const std::string type = "Expense";
    EXPECT_EQ(app::BuildCreateAccountRequest(data, "0", "Travel", "Trips", &type),
              "<CreateAccount><sessionid>s9</sessionid><pcode>0</pcode><name>Travel</name>"
              "<description>Trips</description><acctype>Expense</acctype></CreateAccount>");
    EXPECT_EQ(app::BuildModifyAccountRequest(data, "12", " Assets", "All"),
              "<ModifyAccount><sessionid>s9</sessionid><acccode>12</acccode><name> Assets</name>"
              "<description>All</description></ModifyAccount>");
    EXPECT_EQ(app::BuildGetOpeningBalancesRequest(data), "<GetOptions><sessionid>s9</sessionid></GetOptions>");
    EXPECT_EQ(app::BuildUpdateOpeningBalancesRequest(data, {{"1-1", "Cash", "Asset", "1500.00", ""}, {}}),
              "<UpdateOpeningBalances><sessionid>s9</sessionid><Accounts>"
              "<Account><acccode>1-1</acccode><opendb>1500.00</opendb><opencr></opencr></Account>"
              "<Account><acccode></acccode><opendb></opendb><opencr></opencr></Account>"
              "</Accounts></UpdateOpeningBalances>");
}

// The missing opencr alone makes the row fail.
TEST(OpeningBalanceRow, EveryFieldIsRequired) {
    const auto doc = wire::ParseXml(
        "<Account><acccode>1</acccode><accname>A</accname><acctype>Asset</acctype><opendb>0.00</opendb></Account>");
    EXPECT_THROW(app::ReadOpeningBalanceRow(doc.document_element()), wire::WireError);
}

// Empty profile values are left out, but "  " is sent as it stands. All four account codes are
// written even when empty, and Options comes before the session id.
TEST(CompanyOptions, EmptyProfileIsLeftOutAndAccountCodesAlwaysTravel) {
    app::Tdata data;
    data.SetSessionId("s1");
    app::CompanyOptions options;
    options.profile = {"A=B & C", "1 Main St\nLahore", "", "  ", "", "", "", ""};
    options.accounts = {"1-1-1", "", "1-2", ""};
    EXPECT_EQ(app::BuildModifyOptionsRequest(data, options),
              "<ModifyOptions><Options><companyname>A=B &amp; C</companyname><address>1 Main St\nLahore</address>"
              "<phone2>  </phone2><acccash>1-1-1</acccash><acccashbank></acccashbank>"
              "<accreceiveable>1-2</accreceiveable><accpayable></accpayable></Options>"
              "<sessionid>s1</sessionid></ModifyOptions>");
}

// Missing elements and the empty fax element both yield no value for every profile slot after the
// first.
TEST(CompanyOptions, LoadTakesPresentValuesOnly) {
    const auto doc = wire::ParseXml(
        "<GetOptions><isSuccess>1</isSuccess><companyname>Acme</companyname><fax></fax>"
        "<accreceiveable>1-2</accreceiveable></GetOptions>");
    const auto loaded = app::ReadLoadedOptions(doc.document_element());
    EXPECT_EQ(loaded.profile[0], "Acme");
    for (std::size_t i = 1; i < loaded.profile.size(); ++i) EXPECT_FALSE(loaded.profile[i]) << i;
    EXPECT_EQ(loaded.accounts[2], "1-2");
    EXPECT_FALSE(loaded.accounts[0]);
}

}  // namespace
