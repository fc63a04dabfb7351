// Opening balances: accounts without sub-accounts in chart order, every row checked first.
#include "tests/server/server_fixture.hpp"

namespace server_test {
namespace {

using Row = std::vector<std::string>;  // code, debit, credit

class OpeningBalances : public ServerTest {
protected:
    std::vector<Row> Load() {
        const auto reply = Call("/GetOpeningBalances", Request("GetOptions", {{"sessionid", Admin()}}));
        EXPECT_TRUE(Succeeded(reply)) << Text(reply, "error");
        std::vector<Row> rows;
        for (auto a : reply.document_element().child("Accounts").children("Account")) {
            rows.push_back({a.child("acccode").text().get(), a.child("opendb").text().get(),
                            a.child("opencr").text().get()});
            EXPECT_STRNE(a.child("accname").text().get(), "");
            EXPECT_STRNE(a.child("acctype").text().get(), "");
        }
        return rows;
    }
    pugi::xml_document Save(const std::vector<Row>& rows) {
        wire::XmlElement request("UpdateOpeningBalances");
        request.Add("sessionid", Admin());
        auto& list = request.AddGroup("Accounts");
        for (const auto& row : rows) {
            list.AddGroup("Account").Add("acccode", row[0]).Add("opendb", row[1]).Add("opencr", row[2]);
        }
        return Call("/UpdateOpeningBalances", request);
    }
};

TEST_P(OpeningBalances, LeafAccountsAreListedInChartOrderWithZeroes) {
    AddAccount("10", "Rent");  // under Expenses
    const std::vector<Row> expected{{"1-1-1", "0.00", "0.00"}, {"1-1-2", "0.00", "0.00"}, {"1-2", "0.00", "0.00"},
                                    {"2-1", "0.00", "0.00"},   {"3", "0.00", "0.00"},     {"4", "0.00", "0.00"},
                                    {"5-1", "0.00", "0.00"}};
    EXPECT_EQ(Load(), expected);
}

TEST_P(OpeningBalances, SavedAmountsComeBackExactly) {
    ASSERT_TRUE(Succeeded(Save({{"1-1-1", "1500", ""},
                                {"1-1-2", " 20000.5 ", "0"},
                                {"3", "", "21500.50"},
                                {"2-1", "0.07", "0.03"},
                                {"", "", ""}})));  // the client's blank last row
    const auto rows = Load();
    EXPECT_EQ(rows[0], (Row{"1-1-1", "1500.00", "0.00"}));
    EXPECT_EQ(rows[1], (Row{"1-1-2", "20000.50", "0.00"}));
    EXPECT_EQ(rows[3], (Row{"2-1", "0.07", "0.03"}));
    EXPECT_EQ(rows[4], (Row{"3", "0.00", "21500.50"}));
    // Rows left out keep their amounts; sent rows are replaced.
    ASSERT_TRUE(Succeeded(Save({{"3", "", ""}})));
    EXPECT_EQ(Load()[4], (Row{"3", "0.00", "0.00"}));
    EXPECT_EQ(Load()[0], (Row{"1-1-1", "1500.00", "0.00"}));
}

TEST_P(OpeningBalances, OneBadRowRefusesTheWholeSave) {
    ASSERT_TRUE(Succeeded(Save({{"1-1-1", "10", ""}})));
    const std::vector<std::pair<Row, std::string>> cases{
        {{"1-1-2", "-5", ""}, "The opening debit of account 1-1-2 is not a valid amount"},
        {{"1-1-2", "", "1.005"}, "The opening credit of account 1-1-2 is not a valid amount"},
        {{"1-1-2", "1.2.3", ""}, "The opening debit of account 1-1-2 is not a valid amount"},
        {{"1-1-2", "ten", ""}, "The opening debit of account 1-1-2 is not a valid amount"},
        {{"1-1-2", "99999999999999999999", ""}, "The opening debit of account 1-1-2 is not a valid amount"},
        {{"9-9", "1", ""}, "There is no account with the code \"9-9\"."},
        {{"1-1", "1", ""}, "Account 1-1 has sub-accounts; only accounts without sub-accounts carry opening balances."},
        {{"", "5", ""}, "An opening balance row has amounts but no account code."},
        {{"1-1-1", "7", ""}, "Account 1-1-1 is listed twice."},
    };
    for (const auto& [bad, message] : cases) {
        const auto error = Error(Save({{"1-1-1", "99", ""}, {"3", "", "5"}, bad}));
        EXPECT_EQ(error.substr(0, message.size()), message) << error;
    }
    const auto rows = Load();
    EXPECT_EQ(rows[0], (Row{"1-1-1", "10.00", "0.00"}));
    EXPECT_EQ(rows[4], (Row{"3", "0.00", "0.00"}));
}

QUILLMARK_ON_EVERY_BACKEND(OpeningBalances);

}  // namespace
}  // namespace server_test
