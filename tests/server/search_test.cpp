// Voucher search: one kind, every criterion, results in date and number order.
#include "tests/server/books_fixture.hpp"

namespace server_test {
namespace {

// Seeds one set of books with three debit vouchers, one credit voucher and one journal voucher,
// then sends SearchVouchers requests and compares replies as "number date amount" strings. SetUp
// adds account 5, noted as code 1-2-1, and saves vouchers whose numbers follow the comments DV-1
// to DV-3, CV-1 and JV-1. Find builds each request from the admin session, the criteria and the
// voucher kind, and turns a failed reply into one "error: ..." entry, so expected lists hold
// results and errors alike. Results are expected ordered by date, then number.
class Search : public BooksTest {
protected:
    void SetUp() override {
        BooksTest::SetUp();
        // When BooksTest skipped this backend there is no server to seed.
        if (IsSkipped()) return;
        AddAccount("5", "Northwind");  // 1-2-1
        // DV-1 is dated after DV-2, so an expected order of DV-2 before DV-1 shows sorting by date
        // rather than number.
        Saved("dv", "1/10/2026", "Rent", {{"5", "", "300"}});                         // DV-1
        // The reported amount is the line total: 80 + 20 gives DV-2 100.00.
        Saved("dv", "1/5/2026", "Fuel", {{"5", "", "80"}, {"2-1", "", "20"}});         // DV-2
        Saved("dv", "2/1/2026", "Supplier", {{"2-1", "", "100"}});                     // DV-3
        Saved("cv", "1/10/2026", "Receipt", {{"1-2-1", "", "100"}});                  // CV-1
        // CV-1 and JV-1 share number 1 and a date with DV-1, so only the kind keeps them apart.
        Saved("jv", "1/10/2026", "Invoice", {{"1-2-1", "", "100", ""}, {"4", "", "", "100"}});  // JV-1
    }

    std::vector<std::string> Find(const Params& criteria, const std::string& kind = "dv") {
        wire::XmlElement request("SearchVoucher");
        request.Add("sessionid", Admin());
        for (const auto& [name, value] : criteria) request.Add(name, value);
        // vtype is added after the criteria and picks which kind of voucher is searched.
        request.Add("vtype", kind);
        const auto reply = Call("/SearchVouchers", request);
        std::vector<std::string> found;
        // A failure becomes a one-element list, so errors and results are compared the same way.
        if (!Succeeded(reply)) return {"error: " + Text(reply, "error")};
        for (auto v : reply.document_element().child("Vouchers").children("Voucher")) {
            // Each entry reads like "DV-2 1/5/2026 100.00".
            found.push_back(std::string(v.child("voucherno").text().get()) + " " + v.child("voucherdate").text().get() +
                            " " + v.child("amount").text().get());
        }
        return found;
    }
};

using Strings = std::vector<std::string>;

TEST_P(Search, EachCriterionNarrowsTheVouchersOfTheKind) {
    // A range wide enough to hold every voucher, so only the extra criteria narrow the result.
    const Params year{{"datefrom", "8/14/1975"}, {"dateto", "12/31/2026"}};
    const auto with = [&](Params extra) {
        Params all = year;
        all.insert(all.end(), extra.begin(), extra.end());
        // Every request carries amountoption, "=" unless the case sets its own.
        if (std::none_of(all.begin(), all.end(), [](const auto& p) { return p.first == "amountoption"; })) {
            all.push_back({"amountoption", "="});
        }
        return all;
    };
    // voucherno matches the full number, the bare number "3" or a lower-case "dv-1"; same-day date
    // ranges such as 1/5 to 1/5 find DV-2, showing both ends are inclusive; amount 100 with ">"
    // leaves only DV-1 at 300.
    const std::vector<std::pair<Params, Strings>> cases{
        {with({}), {"DV-2 1/5/2026 100.00", "DV-1 1/10/2026 300.00", "DV-3 2/1/2026 100.00"}},
        {with({{"voucherno", "DV-3"}}), {"DV-3 2/1/2026 100.00"}},
        {with({{"voucherno", "3"}}), {"DV-3 2/1/2026 100.00"}},
        {with({{"voucherno", "dv-1"}}), {"DV-1 1/10/2026 300.00"}},
        {with({{"voucherno", "9"}}), {}},
        {with({{"acccode", "2-1"}}), {"DV-2 1/5/2026 100.00", "DV-3 2/1/2026 100.00"}},
        {with({{"acccode", "1-1-1"}}), {"DV-2 1/5/2026 100.00", "DV-1 1/10/2026 300.00", "DV-3 2/1/2026 100.00"}},
        {{{"datefrom", "1/10/2026"}, {"dateto", "1/31/2026"}, {"amountoption", "="}}, {"DV-1 1/10/2026 300.00"}},
        {{{"datefrom", "1/5/2026"}, {"dateto", "1/5/2026"}, {"amountoption", "="}}, {"DV-2 1/5/2026 100.00"}},
        {with({{"amount", "100"}, {"amountoption", "="}}), {"DV-2 1/5/2026 100.00", "DV-3 2/1/2026 100.00"}},
        {with({{"amount", "100"}, {"amountoption", ">"}}), {"DV-1 1/10/2026 300.00"}},
        {with({{"amount", "300"}, {"amountoption", "<"}}), {"DV-2 1/5/2026 100.00", "DV-3 2/1/2026 100.00"}},
        {with({{"amount", "100"}, {"acccode", "5"}}), {"DV-2 1/5/2026 100.00"}},
        {with({{"voucherno", "CV-1"}}), {"error: \"CV-1\" is the number of a credit voucher, not of a debit voucher."}},
        {with({{"acccode", "7"}}), {"error: There is no account with the code \"7\"."}},
        {with({{"amount", "1,000"}}), {"error: The search amount \"1,000\" is not a valid amount."}},
        {with({{"amount", "5"}, {"amountoption", ">="}}), {"error: Element \"amountoption\" must be >, < or =, not \">=\"."}},
        {{{"datefrom", "yesterday"}, {"dateto", "1/1/2026"}, {"amountoption", "="}},
         {"error: The date from \"yesterday\" is not a valid date (expected month/day/year, such as 8/14/1975)."}},
    };
    for (const auto& [criteria, expected] : cases) {
        std::string label;
        // Labels each failing case with its criteria, e.g. "acccode=2-1 ".
        for (const auto& [name, value] : criteria) label += name + "=" + value + " ";
        EXPECT_EQ(Find(criteria), expected) << label;
    }
}

TEST_P(Search, OnlyVouchersOfTheRequestedKindAreFound) {
    const Params all{{"datefrom", "1/1/2026"}, {"dateto", "12/31/2026"}, {"amountoption", "="}};
    EXPECT_EQ(Find(all, "cv"), (Strings{"CV-1 1/10/2026 100.00"}));
    EXPECT_EQ(Find(all, "jv"), (Strings{"JV-1 1/10/2026 100.00"}));
    // JV-1 posts only to 1-2-1 and 4, so finding it under 1-2 shows a parent code matches its
    // sub-accounts.
    EXPECT_EQ(Find({{"datefrom", "1/1/2026"}, {"dateto", "12/31/2026"}, {"acccode", "1-2"}, {"amountoption", "="}}, "jv"),
              (Strings{"JV-1 1/10/2026 100.00"}));
    // JV-1 alone posts to 4; DV-1 shares its number, not its lines.
    EXPECT_EQ(Find({{"datefrom", "1/1/2026"}, {"dateto", "12/31/2026"}, {"acccode", "4"}, {"amountoption", "="}}, "dv"),
              Strings{});
    // An unknown kind is refused by name rather than returning nothing.
    EXPECT_EQ(Find(all, "xv"), (Strings{"error: Element \"vtype\" must be dv, cv or jv, not \"xv\"."}));
}

QUILLMARK_ON_EVERY_BACKEND(Search);

}  // namespace
}  // namespace server_test
