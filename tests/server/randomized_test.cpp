// Many random vouchers, changes and refused saves; the trial balance of random periods must equal
// a recomputation from what was saved, balance, and leave the books sound.
#include <cstdlib>
#include <map>
#include <random>

#include "server/tools/check.hpp"
#include "tests/server/books_fixture.hpp"

namespace server_test {
namespace {

// One account's share of a voucher as the model expects it to be booked, in cents; at most one of
// the two sides is non-zero, and both are zero for a zero-amount line.
struct Posting {
    std::string code;
    long long debit = 0;
    long long credit = 0;
};

// The day is kept as yyyymmdd so that comparing numbers compares dates; for example, 3/7/2026 is
// stored as 20260307.
struct ModelVoucher {
    long long day = 0;  // yyyymmdd
    std::vector<Posting> postings;
};

// Index 0 is the cash account "1-1-1", which takes the balancing side of debit and credit
// vouchers; Account skips it unless cash is allowed, so only journal lines may name it directly.
const std::vector<std::string> kLeaves{"1-1-1", "1-1-2", "1-2", "2-1", "3", "4", "5"};
const std::vector<std::string> kKinds{"dv", "cv", "jv"};

class Randomized : public BooksTest {
protected:
    // Seeded once per test from Seed(), so a failing run repeats when the same seed is set in the
    // environment; the trace in the test prints it.
    std::mt19937 random_{Seed()};
    std::map<std::string, ModelVoucher> model_;  // by voucher number
    // Net opening per account in cents, debit positive and credit negative: 500 debit on "1-1-2"
    // and 500 credit on "3", that is 50000 cents each. This must stay in step with the opening
    // balances the test posts first.
    std::map<std::string, long long> opening_{{"1-1-2", 50000}, {"3", -50000}};

    static unsigned Seed() {
        // With the variable unset, a fixed default keeps runs repeatable; a value that is not a
        // number converts to 0.
        const char* seed = std::getenv("QUILLMARK_RANDOM_SEED");
        return seed ? static_cast<unsigned>(std::strtoul(seed, nullptr, 10)) : 20260101u;
    }
    // Both bounds are inclusive, as uniform_int_distribution draws from a closed range.
    long long Pick(long long low, long long high) { return std::uniform_int_distribution<long long>(low, high)(random_); }
    const std::string& Account(bool cashAllowed) {
        // Drawing from 1 rather than 0 leaves out the cash account; the reference points into a
        // static vector, so it stays valid after return.
        const auto& code = kLeaves[static_cast<std::size_t>(Pick(cashAllowed ? 0 : 1, 6))];
        return code;
    }
    // Sends the same cents in either of Amount's two text forms, so saves exercise both.
    static std::string AmountText(long long cents, bool plain) {
        const auto amount = wire::Amount::FromCents(cents);
        return plain ? amount.ToGeneral() : amount.ToFixed2();
    }

    // A random voucher of `kind`: its request lines and the postings it should make.
    std::pair<std::vector<VoucherLine>, std::vector<Posting>> Make(const std::string& kind) {
        std::vector<VoucherLine> lines;
        std::vector<Posting> postings;
        long long debits = 0, credits = 0;
        // Each voucher gets one to four request lines.
        const auto count = Pick(1, 4);
        for (long long i = 0; i < count; ++i) {
            const std::string code = Account(kind == "jv");
            // The first line is never zero, so every voucher moves at least one cent; later lines
            // may be 0.
            const long long cents = Pick(i == 0 ? 1 : 0, 500000);
            // Debit vouchers are all debits and credit vouchers all credits; a journal line picks
            // its side at random.
            const bool debit = kind == "dv" || (kind == "jv" && Pick(0, 1) == 0);
            const bool plain = i % 2 == 1;
            // Journal lines carry separate debit and credit columns with no description; the other
            // kinds send one amount with a numbered description.
            if (kind == "jv") {
                lines.emplace_back(code, "", debit ? AmountText(cents, plain) : "",
                                   debit ? "" : AmountText(cents, plain));
            } else {
                lines.emplace_back(code, "line " + std::to_string(i), AmountText(cents, plain));
            }
            postings.push_back({code, debit ? cents : 0, debit ? 0 : cents});
            (debit ? debits : credits) += cents;
        }
        // A journal must balance, so the short side is made up on an added line. For example,
        // debits 700 and credits 200 give a difference of 500, booked as a credit of 500 with "0"
        // sent on the debit side.
        if (kind == "jv" && debits != credits) {
            const long long difference = debits - credits;
            const std::string code = Account(true);
            lines.emplace_back(code, "", difference < 0 ? AmountText(-difference, true) : "0",
                               difference > 0 ? AmountText(difference, true) : "");
            postings.push_back({code, difference < 0 ? -difference : 0, difference > 0 ? difference : 0});
        }
        // The service books the cash side of debit and credit vouchers itself, with no request
        // line, so the model adds it: cash is credited with the debits, or debited with the
        // credits.
        if (kind == "dv") postings.push_back({"1-1-1", 0, debits});
        if (kind == "cv") postings.push_back({"1-1-1", credits, 0});
        return {lines, postings};
    }

    void Step() {
        const std::string kind = kKinds[static_cast<std::size_t>(Pick(0, 2))];
        // Days stop at 28 so that every month and year gives a valid date.
        const long long year = Pick(2025, 2026), month = Pick(1, 12), day = Pick(1, 28);
        const std::string date = std::to_string(month) + "/" + std::to_string(day) + "/" + std::to_string(year);
        auto [lines, postings] = Make(kind);
        const auto roll = Pick(0, 99);
        // About 5% of steps add a line on the unknown account "9-9" and expect a refusal; the
        // model stays untouched, so the later recomputation also proves the refusal booked
        // nothing.
        if (roll < 5) {  // a save the service must refuse, changing nothing
            lines.emplace_back("9-9", "", "1", "");
            EXPECT_FALSE(Succeeded(Save(kind, date, "bad", lines)));
            return;
        }
        std::string number;
        // For rolls 5 to 19, the step changes an existing voucher of the same kind; the loop keeps
        // overwriting, so the last matching number in string order wins (for example, "DV-9" over
        // "DV-10"). An empty number saves a new voucher.
        for (const auto& [no, voucher] : model_) {
            if (roll < 20 && no.substr(0, 2) == (kind == "dv" ? "DV" : kind == "cv" ? "CV" : "JV")) number = no;
        }
        const auto reply = Save(kind, date, "random", lines, number);
        // A failed ASSERT leaves only Step, so the test loop checks HasFatalFailure after each
        // call.
        ASSERT_TRUE(Succeeded(reply)) << server_test::Text(reply, "error");
        // Keyed by the number the service returns, so a change replaces the old date and postings
        // entirely.
        model_[server_test::Text(reply, "voucherno")] = {year * 10000 + month * 100 + day, postings};
    }

    // One account's row as the trial balance reports it: opening sides and period movements, in
    // cents.
    struct Expected {
        long long openDebit = 0, openCredit = 0, debit = 0, credit = 0;
    };
    // Both bounds are inclusive yyyymmdd days. Postings before from add to the opening net,
    // postings inside the period fill the period columns, and later ones are ignored.
    std::map<std::string, Expected> Recompute(long long from, long long to) {
        std::map<std::string, long long> before(opening_);
        std::map<std::string, Expected> out;
        for (const auto& [no, voucher] : model_) {
            for (const auto& p : voucher.postings) {
                if (voucher.day < from) before[p.code] += p.debit - p.credit;
                if (voucher.day >= from && voucher.day <= to) {
                    out[p.code].debit += p.debit;
                    out[p.code].credit += p.credit;
                }
            }
        }
        // Each net figure lands on one opening side; for example, 50000 opening on "1-1-2" less a
        // 20000 credit before the period gives an opening debit of 30000.
        for (const auto& [code, net] : before) {
            out[code].openDebit = net > 0 ? net : 0;
            out[code].openCredit = net < 0 ? -net : 0;
        }
        // Accounts with nothing to show are dropped, since the test compares row counts and so
        // requires the report to leave them out as well.
        for (auto it = out.begin(); it != out.end();) {
            const auto& e = it->second;
            it = e.openDebit == 0 && e.openCredit == 0 && e.debit == 0 && e.credit == 0 ? out.erase(it) : std::next(it);
        }
        return out;
    }
};

TEST_P(Randomized, TrialBalanceEqualsARecomputationAndBalances) {
    // Printed on failure so the run can be replayed with the same seed.
    SCOPED_TRACE("QUILLMARK_RANDOM_SEED=" + std::to_string(Seed()));
    wire::XmlElement balances("UpdateOpeningBalances");
    balances.Add("sessionid", Admin());
    auto& list = balances.AddGroup("Accounts");
    // These openings must match opening_ in cents.
    list.AddGroup("Account").Add("acccode", "1-1-2").Add("opendb", "500").Add("opencr", "");
    list.AddGroup("Account").Add("acccode", "3").Add("opendb", "").Add("opencr", "500");
    ASSERT_TRUE(Succeeded(Call("/UpdateOpeningBalances", balances)));
    for (int i = 0; i < 150; ++i) {
        Step();
        // A fatal failure inside Step ends only Step, so the test stops here.
        if (HasFatalFailure()) return;
    }
    // Many periods, so that bounds fall both just after an account's last movement and long after it.
    for (int p = 0; p < 24; ++p) {
        const auto randomDay = [&] { return Pick(2025, 2026) * 10000 + Pick(1, 12) * 100 + Pick(1, 28); };
        long long from = randomDay(), to = randomDay();
        if (from > to) std::swap(from, to);
        // The first period covers every saved day, so the opening columns hold only the posted
        // openings and the period columns hold every voucher.
        if (p == 0) from = 20000101, to = 20991231;
        // Turns yyyymmdd back into the service's m/d/yyyy form; for example, 20260307 becomes
        // "3/7/2026".
        const auto wireDate = [](long long d) {
            return std::to_string(d / 100 % 100) + "/" + std::to_string(d % 100) + "/" + std::to_string(d / 10000);
        };
        const auto trial = Report("ReportTrialBalanceWithBalance", {{"from", wireDate(from)}, {"to", wireDate(to)}},
                                  datasets::Balances());
        std::map<std::string, Expected> got;
        wire::Amount sums[4];
        const char* fields[4] = {"opendb", "opencr", "cdebit", "ccredit"};
        for (std::size_t r = 0; r < trial.rows.size(); ++r) {
            long long cents[4];
            for (int f = 0; f < 4; ++f) {
                const auto amount = std::get<wire::Amount>(trial.At(r, fields[f]));
                sums[f] += amount;
                cents[f] = amount.Cents();
            }
            got[TextAt(trial, r, "acccode")] = {cents[0], cents[1], cents[2], cents[3]};
        }
        const auto expected = Recompute(from, to);
        ASSERT_EQ(got.size(), expected.size()) << wireDate(from) << " to " << wireDate(to);
        for (const auto& [code, e] : expected) {
            // operator[] would insert a zero row for a missing code, but equal sizes were asserted
            // first.
            const auto& g = got[code];
            EXPECT_EQ(std::tie(g.openDebit, g.openCredit, g.debit, g.credit), std::tie(e.openDebit, e.openCredit, e.debit, e.credit))
                << code << " " << wireDate(from) << " to " << wireDate(to);
        }
        // Both sums must match because the openings balance (500 against 500) and every saved
        // voucher balances.
        EXPECT_EQ(sums[0], sums[1]);
        EXPECT_EQ(sums[2], sums[3]);
    }
    const auto problems = tools::CheckBooks(Server().Database());
    // gtest streams the message only on failure, so front() is read only when the list is
    // non-empty.
    EXPECT_TRUE(problems.empty()) << problems.front();
}

QUILLMARK_ON_EVERY_BACKEND(Randomized);

}  // namespace
}  // namespace server_test
