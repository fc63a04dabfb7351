// Opening balances: accounts without sub-accounts in chart order, every row checked first.
#include <atomic>
#include <thread>

#include "server/ops/accounts.hpp"
#include "tests/server/server_fixture.hpp"

namespace server_test {
namespace {

using Row = std::vector<std::string>;  // code, debit, credit

// Each test works through two helpers: Load reads every row the service lists, and Save sends its
// rows as one UpdateOpeningBalances request whose reply the test then checks.
class OpeningBalances : public ServerTest {
protected:
    // Each Account element becomes a Row of code, opening debit and opening credit, kept in reply
    // order. The account's name and type must be non-empty, but they are not kept in the Row. The
    // request is built with the GetOptions root name; only its sessionid field is filled in.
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
    // Each Row must hold at least three entries, read as code, debit and credit. They are sent
    // exactly as given, spaces and blanks included, so trimming and defaults are left to the
    // service.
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
    // Adding a sub-account under 5 makes 5 a parent, so 5-1 takes its place in the expected list.
    // Parents 1, 1-1, 2 and 5 are left out of it.
    AddAccount("10", "Rent");  // under Expenses
    const std::vector<Row> expected{{"1-1-1", "0.00", "0.00"}, {"1-1-2", "0.00", "0.00"}, {"1-2", "0.00", "0.00"},
                                    {"2-1", "0.00", "0.00"},   {"3", "0.00", "0.00"},     {"4", "0.00", "0.00"},
                                    {"5-1", "0.00", "0.00"}};
    EXPECT_EQ(Load(), expected);
}

TEST_P(OpeningBalances, SavedAmountsComeBackExactly) {
    // Amounts come back with two decimals, and blanks come back as zeros. Surrounding spaces are
    // dropped, so " 20000.5 " becomes "20000.50". A row with no code and no amounts is ignored.
    ASSERT_TRUE(Succeeded(Save({{"1-1-1", "1500", ""},
                                {"1-1-2", " 20000.5 ", "0"},
                                {"3", "", "21500.50"},
                                {"2-1", "0.07", "0.03"},
                                {"", "", ""}})));  // the client's blank last row
    const auto rows = Load();
    // The indices follow chart order: 0 is 1-1-1, 1 is 1-1-2, 2 is 1-2 (never sent, so still
    // zero), 3 is 2-1 and 4 is 3.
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
    // Each case sends two valid rows followed by one bad row, and only the error's prefix is
    // compared. The last case repeats the first row's code. Afterwards 1-1-1 still reads 10.00 and
    // 3 still reads 0.00, so the valid rows of a refused request are never written.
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

// An account that receives its first sub-account while an opening balance is being saved for it
// must not end up a parent carrying an opening balance, which no balance report would show.
// (SQLite writers take turns, so only PostgreSQL can interleave the two.)
TEST_P(OpeningBalances, AnAccountGainingASubAccountMeanwhileGetsNoOpeningBalance) {
    if (GetParam() != "postgresql") GTEST_SKIP() << "writers never overlap on SQLite";
    const std::string session = Admin();
    // This transaction keeps the new sub-account uncommitted, and its server process id lets the
    // loop below see when the save is blocked behind it.
    store::Transaction creating(Server().Database(), store::Intent::Write);
    ops::AddAccount(creating, 10, "Rent", "", "");  // under 5 - Expenses, not yet committed
    int creator = 0;
    creating.Sql() << "SELECT pg_backend_pid()", soci::into(creator);

    pugi::xml_document reply;
    std::atomic<bool> answered = false;
    std::thread saving([&] {
        wire::XmlElement request("UpdateOpeningBalances");
        request.Add("sessionid", session);
        request.AddGroup("Accounts").AddGroup("Account").Add("acccode", "5").Add("opendb", "100").Add("opencr", "");
        reply = Call("/UpdateOpeningBalances", request);
        answered = true;
    });
    // The loop polls until some backend waits on the creator, or until the save has already
    // answered. Committing before the save is blocked would not test the overlap.
    for (int waiting = 0; waiting == 0 && !answered;) {  // until the save waits for the account's creation
        store::Transaction look(Server().Database(), store::Intent::Read);
        look.Sql() << "SELECT COUNT(*) FROM pg_stat_activity WHERE :p = ANY(pg_blocking_pids(pid))",
            soci::use(creator), soci::into(waiting);
    }
    // Once the commit releases the save, the save must find 5 has become a parent and refuse. The
    // opening debit read back must still be 0.
    creating.Commit();
    saving.join();

    EXPECT_FALSE(Succeeded(reply));
    long long debit = -1;
    store::Transaction tx(Server().Database(), store::Intent::Read);
    tx.Sql() << "SELECT opening_debit FROM accounts WHERE code = '5'", soci::into(debit);
    EXPECT_EQ(debit, 0);
}

// The suite is instantiated for each back end, with the back end's name as GetParam.
QUILLMARK_ON_EVERY_BACKEND(OpeningBalances);

}  // namespace
}  // namespace server_test
