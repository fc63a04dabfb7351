// Saving, changing and fetching vouchers: numbers, the generated cash line, and refusals that
// change nothing.
#include <atomic>
#include <set>
#include <thread>

#include "server/books/voucher_store.hpp"
#include "server/ops/accounts.hpp"
#include "server/tools/check.hpp"
#include "tests/server/books_fixture.hpp"

namespace server_test {
namespace {

using Vouchers = BooksTest;

// substr clips at the end of the text, so an error shorter than the expected message is compared
// whole and fails.
std::string Prefix(const std::string& text, std::size_t size) { return text.substr(0, size); }

// Debit, credit and journal vouchers each keep their own counter. Journal lines carry separate
// debit and credit amounts; dv and cv lines carry one amount.
TEST_P(Vouchers, EachKindIsNumberedOnItsOwnWithoutGaps) {
    EXPECT_EQ(Saved("dv", "1/5/2026", "Stamps", {{"5", "post", "12.40"}}), "DV-1");
    EXPECT_EQ(Saved("cv", "1/5/2026", "Sale", {{"4", "", "100"}}), "CV-1");
    EXPECT_EQ(Saved("jv", "1/6/2026", "Invoice", {{"1-2", "", "50", "0"}, {"4", "", "0", "50"}}), "JV-1");
    // A refused save takes no number.
    EXPECT_FALSE(Succeeded(Save("dv", "1/7/2026", "", {{"9-9", "", "1"}})));
    EXPECT_EQ(Saved("dv", "1/7/2026", "Coffee", {{"5", "", "3"}}), "DV-2");
}

TEST_P(Vouchers, FetchReturnsTheUsersLinesWithoutTheCashLine) {
    // The two lines with no code and no amount are dropped. Amounts come back with two decimals,
    // "50.5" as "50.50", and the generated cash line is not returned.
    const auto number = Saved("dv", "2/1/2026", "Supplies",
                              {{"5", "Paper", "100"}, {"", "", "0"}, {"2-1", "Part payment", "50.5"}, {"", "", ""}});
    EXPECT_EQ(Fetch("dv", number), (std::vector<FetchedLine>{{"5", "Expenses", "Paper", "100.00", "0.00"},
                                                             {"2-1", "Accounts payable", "Part payment", "50.50", "0.00"}}));
    // A credit voucher's amounts are returned in the credit column, while debit voucher lines go
    // in the debit column.
    const auto receipt = Saved("cv", "2/1/2026", "Receipt", {{"1-2", "اردو متن", "7.5"}});
    EXPECT_EQ(Fetch("cv", receipt), (std::vector<FetchedLine>{{"1-2", "Accounts receivable", "اردو متن", "0.00", "7.50"}}));
    // An empty debit or credit on a journal line reads as zero.
    const auto journal = Saved("jv", "2/2/2026", "", {{"1-1-2", "", "20", ""}, {"1-1-1", "", "", "20"}});
    EXPECT_EQ(Fetch("jv", journal), (std::vector<FetchedLine>{{"1-1-2", "Cash at bank", "", "20.00", "0.00"},
                                                              {"1-1-1", "Cash in hand", "", "0.00", "20.00"}}));
    // Numbers are read with or without their prefix; another kind's number is refused.
    EXPECT_EQ(Fetch("dv", "1").size(), 2u);
    const auto other = Call("/FetchVoucher", Request("FetchVoucher", {{"sessionid", Admin()}, {"voucherno", "CV-1"},
                                                                      {"vtype", "dv"}}));
    EXPECT_EQ(Error(other), "\"CV-1\" is the number of a credit voucher, not of a debit voucher.");
    const auto missing = Call("/FetchVoucher", Request("FetchVoucher", {{"sessionid", Admin()}, {"voucherno", "DV-9"},
                                                                        {"vtype", "dv"}}));
    EXPECT_EQ(Error(missing), "There is no debit voucher DV-9.");
}

// Passing "JV-1" as the last argument to Save changes that voucher instead of creating one.
TEST_P(Vouchers, ModifyReplacesDateDescriptionAndLinesAndKeepsTheNumber) {
    Saved("jv", "3/1/2026", "Old", {{"1-2", "", "10", ""}, {"4", "", "", "10"}});
    const auto reply = Save("jv", "3/9/2026", "New", {{"5", "Rent", "70", ""}, {"1-1-2", "", "", "70"}}, "JV-1");
    ASSERT_TRUE(Succeeded(reply)) << Text(reply, "error");
    EXPECT_EQ(Fetch("jv", "JV-1"), (std::vector<FetchedLine>{{"5", "Expenses", "Rent", "70.00", "0.00"},
                                                             {"1-1-2", "Cash at bank", "", "0.00", "70.00"}}));
    // The search over the whole year finds JV-1 under its new date and description.
    const auto found = Call("/SearchVouchers", Request("SearchVoucher", {{"sessionid", Admin()}, {"datefrom", "1/1/2026"},
                                                                         {"dateto", "12/31/2026"}, {"amountoption", "="},
                                                                         {"vtype", "jv"}}));
    const auto voucher = found.document_element().child("Vouchers").child("Voucher");
    EXPECT_STREQ(voucher.child("voucherno").text().get(), "JV-1");
    EXPECT_STREQ(voucher.child("voucherdate").text().get(), "3/9/2026");
    EXPECT_STREQ(voucher.child("description").text().get(), "New");
    // The next new journal voucher is JV-2, so the change did not use a number.
    EXPECT_EQ(Saved("jv", "3/9/2026", "Next", {{"5", "", "1", ""}, {"1-1-2", "", "", "1"}}), "JV-2");

    // A number that belongs to another kind, one that does not exist, and text that is not a
    // number are each refused with their own message.
    EXPECT_EQ(Error(Save("dv", "3/9/2026", "", {{"5", "", "1"}}, "JV-1")),
              "\"JV-1\" is the number of a journal voucher, not of a debit voucher.");
    EXPECT_EQ(Error(Save("jv", "3/9/2026", "", {{"5", "", "1", ""}, {"4", "", "", "1"}}, "JV-7")),
              "There is no journal voucher JV-7.");
    EXPECT_EQ(Error(Save("jv", "3/9/2026", "", {{"5", "", "1", ""}, {"4", "", "", "1"}}, "seven")),
              "\"seven\" is not a journal voucher number.");
}

TEST_P(Vouchers, RefusalsNameTheLineAndTextAndChangeNothing) {
    // DV-1 is the voucher that every case below also tries and fails to change.
    Saved("dv", "4/1/2026", "Kept", {{"5", "", "10"}});
    struct Case {
        std::string kind, date;
        std::vector<VoucherLine> lines;
        std::string message;
    };
    const std::vector<Case> cases{
        {"dv", "13/1/2026", {{"5", "", "1"}}, "The voucher date \"13/1/2026\" is not a valid date"},
        {"dv", "2/30/2026", {{"5", "", "1"}}, "The voucher date \"2/30/2026\" is not a valid date"},
        {"dv", " ", {{"5", "", "1"}}, "The voucher has no date."},
        {"dv", "4/2/2026", {{"5", "", "-5"}}, "Line 1: \"-5\" is not a valid amount: amounts cannot be negative."},
        {"dv", "4/2/2026", {{"5", "", "1"}, {"5", "", "1.005"}}, "Line 2: \"1.005\" is not a valid amount"},
        {"dv", "4/2/2026", {{"5", "", "1.2.3"}}, "Line 1: \"1.2.3\" is not a valid amount"},
        {"cv", "4/2/2026", {{"4", "", "ten"}}, "Line 1: \"ten\" is not a valid amount"},
        {"jv", "4/2/2026", {{"4", "", "1", "x"}}, "Line 1: \"x\" is not a valid amount"},
        {"dv", "4/2/2026", {{"9-9", "", "1"}}, "Line 1: there is no account with the code \"9-9\"."},
        {"dv", "4/2/2026", {{"1-1", "", "1"}}, "Line 1: account 1-1 - Cash and bank has sub-accounts; post to one of them."},
        {"dv", "4/2/2026", {{"5", "", "1"}, {"", "", "3"}}, "Line 2 has no account code."},
        {"dv", "4/2/2026", {{"", "", "0"}, {"", "paid", ""}}, "Line 2 has no account code."},
        {"dv", "4/2/2026", {{"5", "", "0"}, {"4", "", ""}}, "The voucher's amounts are all zero; there is nothing to save."},
        {"dv", "4/2/2026", {{"", "", "0"}}, "The voucher has no lines."},
        {"dv", "4/2/2026", {}, "The voucher has no lines."},
        {"cv", "4/2/2026", {{"1-1-1", "", "5"}}, "Line 1: account 1-1-1 is the cash in hand account"},
        {"jv", "4/2/2026", {{"5", "", "100", ""}, {"4", "", "", "90"}},
         "The journal voucher does not balance: debits 100.00, credits 90.00."},
        {"jv", "4/2/2026", {{"5", "", "0.01", ""}}, "The journal voucher does not balance: debits 0.01, credits 0.00."},
        {"dv", "4/2/2026", {{"5", "", "92233720368547758"}, {"5", "", "92233720368547758"}},
         "The voucher's total is too large."},
    };
    for (const auto& c : cases) {
        const auto error = Error(Save(c.kind, c.date, "Bad", c.lines));
        EXPECT_EQ(Prefix(error, c.message.size()), c.message) << error;
        // Each case is also tried as a change to DV-1. For other kinds an empty line list is sent,
        // so that change must be refused too, whatever the reason.
        const auto modify = Error(Save("dv", c.date, "Bad", c.kind == "dv" ? c.lines : std::vector<VoucherLine>{}, "DV-1"));
        EXPECT_FALSE(modify.empty());
    }
    // DV-1 is as first saved, and the next numbers below show that no refusal used one up.
    EXPECT_EQ(Fetch("dv", "DV-1"), (std::vector<FetchedLine>{{"5", "Expenses", "", "10.00", "0.00"}}));
    EXPECT_EQ(Saved("dv", "4/3/2026", "", {{"5", "", "1"}}), "DV-2");
    EXPECT_EQ(Saved("cv", "4/3/2026", "", {{"4", "", "1"}}), "CV-1");
    EXPECT_EQ(Saved("jv", "4/3/2026", "", {{"4", "", "1", ""}, {"5", "", "", "1"}}), "JV-1");
}

// A voucher's accounts are looked up sixteen codes at a time: each of twenty accounts (a code
// named twice among them) is found and posted to, and a refusal still names the first line at
// fault, wherever the lookups split.
TEST_P(Vouchers, ManyAccountsOfOneVoucherAreEachFoundAndARefusalNamesTheFirstLineAtFault) {
    // Twenty new accounts under the account with id 5, each with a line whose amount is its index.
    // The third line is then repeated, making 21 lines: sixteen in the first lookup, five in the
    // second.
    std::vector<VoucherLine> lines;
    std::vector<FetchedLine> expected;
    for (int i = 1; i <= 20; ++i) {
        const std::string name = "Cost " + std::to_string(i);
        // Under the account with id 5 (pcode is the parent's id).
        const auto made = Call("/CreateAccount", Request("CreateAccount", {{"sessionid", Admin()}, {"pcode", "5"},
                                                                           {"name", name}, {"description", ""}}));
        ASSERT_TRUE(Succeeded(made)) << Error(made);
        const std::string code = Text(made, "acccode");
        lines.push_back({code, "", std::to_string(i)});
        expected.push_back({code, name, "", std::to_string(i) + ".00", "0.00"});
    }
    lines.push_back(lines[2]);
    expected.push_back(expected[2]);

    auto unknownLate = lines;
    unknownLate[18].code = "9-9";
    unknownLate[19].code = "9-8";
    EXPECT_EQ(Error(Save("dv", "5/1/2026", "", unknownLate)), "Line 19: there is no account with the code \"9-9\".");
    auto parentLate = lines;
    // The parent code is the new account's code without its last "-" part.
    const std::string parent = lines[0].code.substr(0, lines[0].code.rfind('-'));
    parentLate[17].code = parent;
    parentLate[18].code = "9-9";
    const std::string refusal = Error(Save("dv", "5/1/2026", "", parentLate));
    EXPECT_TRUE(refusal.starts_with("Line 18: account " + parent + " - ")) << refusal;
    EXPECT_TRUE(refusal.ends_with(" has sub-accounts; post to one of them.")) << refusal;

    const auto number = Saved("dv", "5/1/2026", "Many", lines);
    // The fetch returns all 21 lines, the repeated one included.
    EXPECT_EQ(Fetch("dv", number), expected);
    EXPECT_EQ(number, "DV-1") << "the refusals took no number";
}

TEST_P(Vouchers, CashVouchersNeedTheCashAccountOfTheOptions) {
    wire::XmlElement options("ModifyOptions");
    // Empty values clear all four accounts in the options, the cash in hand account among them.
    options.AddGroup("Options").Add("acccash", "").Add("acccashbank", "").Add("accreceiveable", "").Add("accpayable", "");
    options.Add("sessionid", Admin());
    ASSERT_TRUE(Succeeded(Call("/ModifyOptions", options)));
    const std::string expected = "The cash in hand account is not set in the company options";
    EXPECT_EQ(Prefix(Error(Save("dv", "5/1/2026", "", {{"5", "", "1"}})), expected.size()), expected);
    EXPECT_EQ(Prefix(Error(Save("cv", "5/1/2026", "", {{"4", "", "1"}})), expected.size()), expected);
    EXPECT_EQ(Prefix(Error(Save("dv", "5/1/2026", "", {{"9-9", "", "1"}})), expected.size()), expected)
        << "the cash account is judged before the lines";
    // A journal voucher needs no cash account from the options and may post to 1-1-1 directly.
    EXPECT_EQ(Saved("jv", "5/1/2026", "", {{"5", "", "1", ""}, {"1-1-1", "", "", "1"}}), "JV-1");
}

TEST_P(Vouchers, AnAccountWithPostingsCannotReceiveSubAccounts) {
    // This posts to account 5 - Expenses, which is then the parent given as pcode 10.
    Saved("dv", "5/1/2026", "", {{"5", "", "1"}});
    const auto reply = Call("/CreateAccount", Request("CreateAccount", {{"sessionid", Admin()}, {"pcode", "10"},
                                                                        {"name", "Rent"}, {"description", ""}}));
    EXPECT_EQ(Error(reply), "Account 5 - Expenses carries postings and cannot receive sub-accounts.");
}

// Each voucher fits, but together they would carry an account's running totals past what the
// books can hold; the voucher that would do so is refused and the books stay sound.
TEST_P(Vouchers, AVoucherThatWouldOverflowAnAccountsTotalsIsRefused) {
    // The two debit vouchers post to different accounts, so the only account they share is the one
    // their generated cash lines go to. The second voucher is refused because it would carry that
    // account past the limit.
    Saved("dv", "6/1/2026", "", {{"5", "", "60000000000000000"}});
    const auto error = Error(Save("dv", "6/2/2026", "", {{"3", "", "60000000000000000"}}));
    EXPECT_NE(error.find("too large"), std::string::npos) << error;
    // CheckBooks returns a list of problems; an empty list means the refusal left no partial
    // writes.
    EXPECT_EQ(tools::CheckBooks(Server().Database()), std::vector<std::string>{});
    const auto trial = Report("ReportTrialBalanceWithBalance", {{"from", "1/1/2026"}, {"to", "12/31/2026"}},
                              datasets::Balances());
    // Only the first voucher's postings are present: its line and its cash line.
    EXPECT_EQ(trial.rows.size(), 2u);
}

// The same bound counts the opening balance, which the balance reports add to the postings:
// neither a voucher nor an opening balance may carry an account past it.
TEST_P(Vouchers, OpeningBalanceAndPostingsTogetherMustFitTheBooks) {
    // Sets only the debit side of one account's opening balance and leaves the credit side empty.
    const auto setOpening = [this](const std::string& code, const std::string& debit) {
        wire::XmlElement request("UpdateOpeningBalances");
        request.Add("sessionid", Admin());
        request.AddGroup("Accounts").AddGroup("Account").Add("acccode", code).Add("opendb", debit).Add("opencr", "");
        return Call("/UpdateOpeningBalances", request);
    };
    // The opening balance alone fits, so the voucher that adds the same amount to account 5 is
    // refused.
    ASSERT_TRUE(Succeeded(setOpening("5", "60000000000000000")));
    EXPECT_NE(Error(Save("dv", "6/1/2026", "", {{"5", "", "60000000000000000"}})).find("too large"), std::string::npos);

    // This time the postings come first, so it is the opening balance on account 3 that is
    // refused.
    Saved("jv", "6/1/2026", "", {{"3", "", "60000000000000000", ""}, {"4", "", "", "60000000000000000"}});
    EXPECT_NE(Error(setOpening("3", "60000000000000000")).find("too large"), std::string::npos);

    EXPECT_EQ(tools::CheckBooks(Server().Database()), std::vector<std::string>{});
    const auto trial = Report("ReportTrialBalanceWithoutBalance", {{"from", "1/1/2026"}, {"to", "12/31/2026"}},
                              datasets::TrialBalance());
    // Three rows: accounts 5, 3 and 4, from the kept opening balance and the one journal voucher.
    EXPECT_EQ(trial.rows.size(), 3u);
}

// A line of no amount is kept as written but moves no totals: its account gets no day of its own,
// which `check` would report as a day without postings.
TEST_P(Vouchers, ALineOfNoAmountIsKeptButMovesNoTotals) {
    // The zero line keeps its text "Not yet" and is returned by the fetch. A debit voucher with
    // one zero line and one line of 2 is not "all zero".
    EXPECT_EQ(Saved("jv", "6/1/2026", "", {{"3", "", "10", ""}, {"5", "Not yet", "0", "0"}, {"4", "", "", "10"}}),
              "JV-1");
    EXPECT_EQ(Saved("dv", "6/2/2026", "", {{"5", "", "0"}, {"4", "", "2"}}), "DV-1");
    EXPECT_EQ(Fetch("jv", "JV-1").size(), 3u);
    EXPECT_EQ(Fetch("dv", "DV-1").size(), 2u);
    EXPECT_EQ(tools::CheckBooks(Server().Database()), std::vector<std::string>{});
}

// The saves overlap on PostgreSQL, on the same accounts and on days before and after each other,
// so they also show that the running totals stay exact.
TEST_P(Vouchers, ConcurrentSavesFromEightClientsGetUniqueGaplessNumbers) {
    // Eight clients each make six saves, alternating debit and credit, so 24 of each kind. The
    // numbers must be exactly DV-1 to DV-24 and CV-1 to CV-24.
    constexpr int kClients = 8;
    constexpr int kEach = 6;
    const std::string session = Admin();
    // Each thread writes only its own vector, so the threads need no lock.
    std::vector<std::vector<std::string>> numbers(kClients);
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c) {
        clients.emplace_back([&, c] {
            for (int i = 0; i < kEach; ++i) {
                const auto kind = i % 2 ? "cv" : "dv";
                // Dates spread over days 1 to 28 of June, so clients post to days before and after
                // one another.
                const std::string date = "6/" + std::to_string(1 + (c * 7 + i * 5) % 28) + "/2026";
                const auto request =
                    VoucherRequest(session, kind, date, "", {{i % 2 ? "4" : "5", "", std::to_string(c + 1)}});
                const auto reply = test_support::Call(Server().Port(), "/" + request.Name(), request.Serialize());
                EXPECT_TRUE(Succeeded(reply)) << Text(reply, "error");
                numbers[c].push_back(Text(reply, "voucherno"));
            }
        });
    }
    for (auto& client : clients) client.join();
    std::set<std::string> all;
    for (const auto& list : numbers) all.insert(list.begin(), list.end());
    std::set<std::string> expected;
    for (int n = 1; n <= kClients * kEach / 2; ++n) {
        expected.insert("DV-" + std::to_string(n));
        expected.insert("CV-" + std::to_string(n));
    }
    EXPECT_EQ(all, expected);
    EXPECT_EQ(tools::CheckBooks(Server().Database()), std::vector<std::string>{});
}

// An account that receives its first sub-account while a voucher is being saved to it: whichever
// commits first wins and the other is refused, so no parent account ever carries postings.
// (SQLite writers take turns, so only PostgreSQL can interleave the two.)
TEST_P(Vouchers, AVoucherAndAFirstSubAccountOfItsAccountDoNotBothHappen) {
    // SQLite writers take turns, so only PostgreSQL can run this interleaving.
    if (GetParam() != "postgresql") GTEST_SKIP() << "writers never overlap on SQLite";
    const std::string session = Admin();
    // Polls until some backend is blocked by the holder's connection, or until the other request
    // has already answered; each poll opens its own read transaction. Only then is the holder
    // committed, so the other request has truly waited on it.
    const auto waitUntilBlockedBy = [&](store::Transaction& holder, const std::atomic<bool>& answered) {
        int pid = 0;
        holder.Sql() << "SELECT pg_backend_pid()", soci::into(pid);
        for (int waiting = 0; waiting == 0 && !answered;) {
            store::Transaction look(Server().Database(), store::Intent::Read);
            look.Sql() << "SELECT COUNT(*) FROM pg_stat_activity WHERE :p = ANY(pg_blocking_pids(pid))",
                soci::use(pid), soci::into(waiting);
        }
    };
    {
        // The sub-account first: the voucher waits for it, then finds a parent account.
        store::Transaction creating(Server().Database(), store::Intent::Write);
        // 10 is the parent's id; that account's code is 5.
        ops::AddAccount(creating, 10, "Rent", "", "");  // under 5 - Expenses, not yet committed
        pugi::xml_document reply;
        std::atomic<bool> answered = false;
        std::thread saving([&] {
            // The reply is written on this thread and read only after join().
            reply = Save("dv", "6/1/2026", "", {{"5", "", "10"}});
            answered = true;
        });
        waitUntilBlockedBy(creating, answered);
        creating.Commit();
        saving.join();
        EXPECT_EQ(Error(reply), "Line 1: account 5 - Expenses has sub-accounts; post to one of them.");
    }
    {
        // The voucher first: the sub-account waits for it, then finds postings.
        store::Transaction posting(Server().Database(), store::Intent::Write);
        // A journal voucher of 1.00 (100 cents) from account 3 to account 4, written inside a
        // transaction that is not yet committed.
        books::Draft draft;
        draft.kind = books::Kind::Journal;
        draft.date = wire::Date::FromYmd(2026, 6, 2);
        draft.lines.push_back({1, "4", "", wire::Amount::FromCents(100), {}});
        draft.lines.push_back({2, "3", "", {}, wire::Amount::FromCents(100)});
        books::CreateVoucher(posting, draft, {1, "admin"}, 0);
        pugi::xml_document reply;
        std::atomic<bool> answered = false;
        std::thread creating([&] {
            // pcode 9 names an account the uncommitted voucher posts to, as the expected "carries
            // postings" refusal shows.
            reply = Call("/CreateAccount", Request("CreateAccount", {{"sessionid", session}, {"pcode", "9"},
                                                                     {"name", "Sales"}, {"description", ""}}));
            answered = true;
        });
        waitUntilBlockedBy(posting, answered);
        posting.Commit();
        creating.join();
        EXPECT_NE(Error(reply).find("carries postings"), std::string::npos) << Error(reply);
    }
    // After both races, no parent account carries postings and the totals are exact.
    EXPECT_EQ(tools::CheckBooks(Server().Database()), std::vector<std::string>{});
}

// Instantiates the Vouchers tests for each backend; the interleaving test above skips itself on
// any backend but PostgreSQL.
QUILLMARK_ON_EVERY_BACKEND(Vouchers);

}  // namespace
}  // namespace server_test
