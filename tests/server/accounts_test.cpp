// The chart of accounts: dense ids, hyphen-path codes, types, and the standard chart of init.
#include <map>
#include <set>
#include <thread>

#include "tests/server/server_fixture.hpp"

namespace server_test {
namespace {

struct Row {
    std::string id, pcode, code, name, type, description;
    bool operator==(const Row&) const = default;
};

class Accounts : public ServerTest {
protected:
    std::vector<Row> Chart() {
        const auto reply = Call("/GetChartOfAccounts", Request("GetChartOfAccounts", {{"sessionid", Admin()}}));
        EXPECT_TRUE(Succeeded(reply)) << Text(reply, "error");
        std::vector<Row> rows;
        for (auto a : reply.document_element().child("Accounts").children("Account")) {
            rows.push_back({a.child("id").text().get(), a.child("pcode").text().get(), a.child("acccode").text().get(),
                            a.child("accname").text().get(), a.child("acctype").text().get(),
                            a.child("description").text().get()});
        }
        return rows;
    }
    // The type "-" means no acctype element is sent. Any other value is sent exactly as given, so
    // odd spellings reach the server's type parsing. The name is sent untrimmed, and the
    // description is "about " followed by the name.
    pugi::xml_document Create(const std::string& parent, const std::string& name, const std::string& type = "-") {
        auto request = Request("CreateAccount", {{"sessionid", Admin()}, {"pcode", parent}, {"name", name},
                                                 {"description", "about " + name}});
        if (type != "-") request.Add("acctype", type);
        return Call("/CreateAccount", request);
    }
};

// Rows come back in id order, so index i holds id i+1. That puts 1-1-1 Cash in hand at chart[2],
// 2-1 at chart[6] and Capital, Income and Expenses at chart[7..9].
TEST_P(Accounts, InitMakesTheStandardChart) {
    const std::vector<std::pair<std::string, std::string>> expected{
        {"1", "Assets"}, {"1-1", "Cash and bank"}, {"1-1-1", "Cash in hand"}, {"1-1-2", "Cash at bank"},
        {"1-2", "Accounts receivable"}, {"2", "Liabilities"}, {"2-1", "Accounts payable"},
        {"3", "Capital"}, {"4", "Income"}, {"5", "Expenses"}};
    const auto chart = Chart();
    ASSERT_EQ(chart.size(), expected.size());
    for (std::size_t i = 0; i != chart.size(); ++i) {
        EXPECT_EQ(chart[i].id, std::to_string(i + 1));
        EXPECT_EQ(std::make_pair(chart[i].code, chart[i].name), expected[i]);
    }
    // chart[2] is a sub-account of Assets, so this also checks that the standard chart gives
    // sub-accounts their parent's type.
    EXPECT_EQ(chart[2].type, "Asset");
    EXPECT_EQ(chart[6].type, "Liability");
    EXPECT_EQ(chart[7].type, "Capital");
    EXPECT_EQ(chart[8].type, "Income");
    EXPECT_EQ(chart[9].type, "Expense");
    // The cash, bank, receivable and payable options name codes from the standard chart, so init
    // must keep exactly these codes.
    const auto options = Call("/GetOptions", Request("GetOptions", {{"sessionid", Admin()}}));
    EXPECT_EQ(Text(options, "acccash"), "1-1-1");
    EXPECT_EQ(Text(options, "acccashbank"), "1-1-2");
    EXPECT_EQ(Text(options, "accreceiveable"), "1-2");
    EXPECT_EQ(Text(options, "accpayable"), "2-1");
}

TEST_P(Accounts, SubAccountsTakeTheNextCodeAndTheParentsType) {
    // The account is stored as "Rent" and its description as "about   Rent". Outer spaces are
    // trimmed from both, while the inner spaces of the description stay.
    ASSERT_TRUE(Succeeded(Create("10", "  Rent  ")));  // id 10 is Expenses, code 5
    ASSERT_TRUE(Succeeded(Create("10", "Salaries", "Asset")));  // a sub-account's type is its parent's
    // Parent 11 is Rent, made above. Its first child takes the next id, 13, and the code 5-1 plus
    // "-1".
    const auto third = Create("11", "Office rent");
    ASSERT_TRUE(Succeeded(third));
    EXPECT_EQ(Text(third, "id"), "13");
    EXPECT_EQ(Text(third, "acccode"), "5-1-1");
    const auto chart = Chart();
    ASSERT_EQ(chart.size(), 13u);
    EXPECT_EQ(chart[10], (Row{"11", "10", "5-1", "Rent", "Expense", "about   Rent"}));
    EXPECT_EQ(chart[11], (Row{"12", "10", "5-2", "Salaries", "Expense", "about Salaries"}));
    EXPECT_EQ(chart[12], (Row{"13", "11", "5-1-1", "Office rent", "Expense", "about Office rent"}));
}

// With pcode 0 the type comes from acctype without regard to case ("expense" gives Expense).
// Failing that it comes from the name's wording ("Owner equity" gives Capital, "Other revenue"
// gives Income). An acctype beats the name, as "Suspense" shows.
TEST_P(Accounts, TopLevelAccountsGetTheirTypeFromAcctypeOrTheirName) {
    const std::vector<std::tuple<std::string, std::string, std::string>> cases{
        {"Fixed assets", "-", "Asset"},      {"Long-term liabilities", "-", "Liability"},
        {"Owner equity", "-", "Capital"},     {"Other revenue", "-", "Income"},
        {"Overheads", "expense", "Expense"}, {"Suspense", "LIABILITIES", "Liability"},
        {"Bank loans", "Liability", "Liability"}};
    // The standard chart uses top-level codes 1 to 5, so each case here takes the next code from 6
    // on.
    int code = 6;
    for (const auto& [name, type, expected] : cases) {
        const auto reply = Create("0", name, type);
        ASSERT_TRUE(Succeeded(reply)) << name << ": " << Text(reply, "error");
        EXPECT_EQ(Text(reply, "acccode"), std::to_string(code++));
        EXPECT_EQ(Chart().back().type, expected) << name;
    }
}

TEST_P(Accounts, BadNewAccountsAreRefusedAndNothingIsAdded) {
    // This gives Capital (id 8, code 3) an opening credit of 100, so the case with parent 8 is
    // refused for its balance.
    const auto parentWithBalance = [&] {
        wire::XmlElement request("UpdateOpeningBalances");
        request.Add("sessionid", Admin()).AddGroup("Accounts").AddGroup("Account")
            .Add("acccode", "3").Add("opendb", "").Add("opencr", "100");
        EXPECT_TRUE(Succeeded(Call("/UpdateOpeningBalances", request)));
    };
    parentWithBalance();
    // Each case gives a parent id, a name, an acctype or "-", and the exact error text. "Income
    // and expenses" names two types and gets the same refusal as a name with none.
    const std::vector<std::tuple<std::string, std::string, std::string, std::string>> cases{
        {"10", "   ", "-", "An account needs a name."},
        {"99", "Lost", "-", "There is no account with id 99."},
        {"x1", "Lost", "-", "Element \"pcode\" must be a whole number, not \"x1\"."},
        {"8", "Drawings", "-", "Account 3 - Capital carries an opening balance and cannot receive sub-accounts."},
        {"0", "Miscellaneous", "-",
         "A top-level account needs a type. Name it after its type (Assets, Liabilities, Capital, Income or "
         "Expenses), or send the type in the element \"acctype\"."},
        {"0", "Income and expenses", "-",
         "A top-level account needs a type. Name it after its type (Assets, Liabilities, Capital, Income or "
         "Expenses), or send the type in the element \"acctype\"."},
        {"0", "Misc", "Stuff", "\"Stuff\" is not an account type: use Asset, Liability, Capital, Income or Expense."},
    };
    for (const auto& [parent, name, type, message] : cases) {
        EXPECT_EQ(Error(Create(parent, name, type)), message) << name;
    }
    // None of the refusals added a row. The next good create gets id 11, so refused attempts took
    // up no ids.
    EXPECT_EQ(Chart().size(), 10u);
    // The ids stay dense after the refusals.
    EXPECT_EQ(Text(Create("10", "Rent"), "id"), "11");
}

TEST_P(Accounts, ModifyChangesNameAndDescriptionOnly) {
    // The element named acccode carries the account's id, not its code, so "3" means 1-1-1 Cash in
    // hand.
    const auto modify = [&](const std::string& id, const std::string& name, const std::string& description) {
        return Call("/ModifyAccount", Request("ModifyAccount", {{"sessionid", Admin()}, {"acccode", id},
                                                                {"name", name}, {"description", description}}));
    };
    ASSERT_TRUE(Succeeded(modify("3", " Petty cash", "Till & drawer")));
    // The leading space is trimmed from the name. The code, parent and type are left as they were.
    EXPECT_EQ(Chart()[2], (Row{"3", "2", "1-1-1", "Petty cash", "Asset", "Till & drawer"}));
    EXPECT_EQ(Error(modify("3", "  ", "x")), "An account needs a name.");
    EXPECT_EQ(Error(modify("77", "Name", "x")), "There is no account with id 77.");
    // Refused modifications leave the earlier good name in place.
    EXPECT_EQ(Chart()[2].name, "Petty cash");
}

// Eight threads each create six accounts. Even threads add them under Expenses (id 10) and odd
// threads under Income (id 9), so each parent gets 24 children.
TEST_P(Accounts, ConcurrentCreationKeepsIdsDenseAndCodesUnique) {
    // The admin session is fetched once, before the threads start, and all of them share it.
    const std::string session = Admin();
    constexpr int kThreads = 8;
    constexpr int kEach = 6;
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                const std::string parent = t % 2 == 0 ? "10" : "9";  // Expenses (5) and Income (4)
                // The request is sent through test_support::Call with the server's port and the
                // serialized request.
                const auto reply = test_support::Call(
                    Server().Port(), "/CreateAccount",
                    Request("CreateAccount", {{"sessionid", session}, {"pcode", parent},
                                              {"name", "T" + std::to_string(t) + "-" + std::to_string(i)},
                                              {"description", ""}})
                        .Serialize());
                // Failures are counted in an atomic because all threads add to it, and it is
                // checked after the joins.
                if (!Succeeded(reply)) ++failures;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);
    const auto chart = Chart();
    ASSERT_EQ(chart.size(), 10u + kThreads * kEach);
    std::set<std::string> codes;
    std::map<std::string, int> children;
    // Ids must run from 1 to 58 with no gaps. Among the new rows, the nth child of a parent in id
    // order must have code 5-n or 4-n. For example, the third row under id 9 must be 4-3, which
    // means codes were given out in the same order as ids.
    for (std::size_t i = 0; i != chart.size(); ++i) {
        EXPECT_EQ(chart[i].id, std::to_string(i + 1));
        codes.insert(chart[i].code);
        if (i >= 10) {
            const int position = ++children[chart[i].pcode];
            EXPECT_EQ(chart[i].code, (chart[i].pcode == "10" ? "5-" : "4-") + std::to_string(position));
        }
    }
    // The set only drops repeats, so equal sizes mean no code was given twice.
    EXPECT_EQ(codes.size(), chart.size());
}

// This instantiates the TEST_P cases above. Without an instantiation the parameterized tests would
// not run.
QUILLMARK_ON_EVERY_BACKEND(Accounts);

}  // namespace
}  // namespace server_test
