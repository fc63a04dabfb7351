// The voucher line rules, the exact totals, and the request documents and reply rows of the three
// voucher kinds and the voucher search.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/VoucherKind.hpp"
#include "app/VoucherRequests.hpp"
#include "app/VoucherRules.hpp"
#include "wire/error.hpp"
#include "wire/reply.hpp"

namespace {

using app::VoucherLine;

// Builds a line the way the grid holds it: the field between code and description, which a fetched
// line fills from accname, stays empty, and a missing credit defaults to the empty text.
VoucherLine Line(std::string code, std::string amount, std::string credit = "", std::string description = "") {
    return {std::move(code), "", std::move(description), std::move(amount), std::move(credit)};
}

// The requests embed this session id, so every expected document below starts with
// <sessionid>s1</sessionid>.
app::Tdata Session() {
    app::Tdata data;
    data.SetSessionId("s1");
    return data;
}

// CanAddLine trims code and amount and needs both non-empty after trimming; "0" counts as an
// amount, and a credit amount alone never qualifies.
TEST(VoucherRulesTest, ALineMayFollowOnlyALineWithCodeAndAmount) {
    struct Case {
        const char* code;
        const char* amount;
        const char* credit;
        bool canAdd;
    };
    const Case cases[] = {
        {"1-1", "5", "", true},     {"1-1", "0", "", true},    {"", "5", "", false},
        {"1-1", "", "", false},     {"1-1", " \t", "", false}, {"  ", "5", "", false},
        {"1-1", "", "100", false},  // a journal line with only a credit amount
        {" 1-1 ", " 5 ", "", true},
    };
    // The streamed code and amount name the failing case, since several cases share a code.
    for (const auto& c : cases) {
        EXPECT_EQ(app::CanAddLine(Line(c.code, c.amount, c.credit)), c.canAdd) << c.code << "|" << c.amount;
    }
}

// BlankLinesToRemove treats a line as blank when code and amount are both blank after trimming,
// ignoring credit and description, and always spares the first line.
TEST(VoucherRulesTest, LeavingTheGridRemovesBlankLinesButNeverLineOne) {
    const std::vector<VoucherLine> lines{
        Line("", ""),                // line 1 stays although blank
        Line("1-1", "5"),
        Line(" ", ""),               // blank
        Line("", "  "),              // blank
        Line("", "3"),               // has an amount
        Line("", "", "100", "rent"),  // only a credit amount and a description: blank
        Line("2", ""),               // has a code
    };
    // Indices are zero-based and come highest first, so erasing them in that order leaves the
    // still-pending lower indices pointing at the same lines: here 5, then 3, then 2.
    EXPECT_EQ(app::BlankLinesToRemove(lines), (std::vector<std::size_t>{5, 3, 2}));
    // A single line is line one, so nothing is removed, and an empty grid gives an empty list.
    EXPECT_TRUE(app::BlankLinesToRemove({Line("", "")}).empty());
    EXPECT_TRUE(app::BlankLinesToRemove({}).empty());
}

// IsEmptyVoucher looks only at the first line and needs its code and its debit amount both
// non-empty without trimming; later lines and the credit never count.
TEST(VoucherRulesTest, OnlyLineOneDecidesWhetherAVoucherIsEmpty) {
    struct Case {
        std::vector<VoucherLine> lines;
        bool empty;
    };
    const Case cases[] = {
        {{}, true},
        {{Line("", "")}, true},
        {{Line("1-1", "")}, true},
        {{Line("", "5")}, true},
        {{Line("", ""), Line("1-1", "5")}, true},
        {{Line("1-1", "", "5")}, true},  // a journal voucher's line 1 needs a debit amount
        {{Line("1-1", "0")}, false},
        {{Line("1-1", " ")}, false},     // untrimmed: a blank is text here
        {{Line("1-1", "5"), Line("", "")}, false},
    };
    // The case's line count is streamed because it is the only thing that tells the cases apart in
    // a failure message.
    for (const auto& c : cases) EXPECT_EQ(app::IsEmptyVoucher(c.lines), c.empty) << c.lines.size();
}

// SumAmounts parses each amount and credit after trimming and skips blank ones: debit 10.1 + 0.2 =
// 10.3 and credit 3 + 0.05 = 3.05 come out exactly, with none of the drift binary floating point
// would give.
TEST(VoucherRulesTest, TotalsAreExactSumsOfTheNonBlankAmounts) {
    const auto totals = app::SumAmounts({Line("a", "10.1", ""), Line("b", " 0.2 ", "3"), Line("c", "  ", "0.05"),
                                         Line("d", "", "")});
    EXPECT_EQ(totals.debit.ToGeneral(), "10.3");
    EXPECT_EQ(totals.credit.ToGeneral(), "3.05");
    // With no lines both totals are zero, written as "0".
    EXPECT_EQ(app::SumAmounts({}).debit.ToGeneral(), "0");
    EXPECT_EQ(app::SumAmounts({Line("a", "100.5")}).debit.ToGeneral(), "100.5");
}

// A second dot, trailing letters or a third decimal digit all make SumAmounts throw a WireError
// that quotes the offending text; the good first line does not stop it.
TEST(VoucherRulesTest, AnAmountThatIsNoNumberStopsTheTotalsNamingIt) {
    for (const auto& bad : {Line("a", "1.2.3"), Line("a", "5", "12abc"), Line("a", "1.234")}) {
        try {
            app::SumAmounts({Line("x", "1"), bad});
            ADD_FAILURE() << bad.amount << bad.credit;
        } catch (const wire::WireError& failure) {
            // Only the case whose amount is "5" has its bad text in the credit; for the others the
            // amount is the bad text.
            const std::string text = bad.amount == "5" ? bad.credit : bad.amount;
            EXPECT_NE(std::string(failure.what()).find("\"" + text + "\""), std::string::npos) << failure.what();
        }
    }
}

// The kind decides the vtype text; the credit kind writes "cv".
TEST(VoucherRequestsTest, FetchNamesTheNumberAndTheKind) {
    EXPECT_EQ(app::BuildFetchRequest(Session(), app::kCreditVoucher, "CV-7"),
              "<FetchVoucher><sessionid>s1</sessionid><voucherno>CV-7</voucherno><vtype>cv</vtype></FetchVoucher>");
}

// The same two lines under each kind: a blank-only amount goes as "0", blanks around digits stay,
// the journal's new voucher empties a blank line description, and only modify carries voucherno.
TEST(VoucherRequestsTest, EachKindWritesItsOwnDocument) {
    // The header description keeps its outer blanks and has its ampersand escaped as &amp;.
    const app::VoucherHeader header{"8/14/1975", " Rent & rates "};
    // Line one has a padded amount and a blank description; line two has a blank-only amount and a
    // credit of 40, which only the journal kind writes.
    const std::vector<VoucherLine> lines{Line("5", " 12.5 ", "", "  "), Line("1-1", " ", "40", "desc")};
    const auto head = [](const char* root) {
        return std::string("<") + root + "><sessionid>s1</sessionid><date>8/14/1975</date>"
                                          "<description> Rent &amp; rates </description>";
    };
    // Debit and credit vouchers write one amount element per line and drop the credit; line two's
    // blank amount goes as "0".
    const std::string cashDetails = "<details><detail><acccode>5</acccode><description>  </description>"
                                    "<amount> 12.5 </amount></detail><detail><acccode>1-1</acccode>"
                                    "<description>desc</description><amount>0</amount></detail></details>";
    // Journal lines write amountdb and amountcr, a blank side going as "0"; only the line
    // description differs between create and modify.
    const auto journalDetails = [](const char* blankDescription) {
        return std::string("<details><detail><acccode>5</acccode><description>") + blankDescription +
               "</description><amountdb> 12.5 </amountdb><amountcr>0</amountcr></detail><detail><acccode>1-1"
               "</acccode><description>desc</description><amountdb>0</amountdb><amountcr>40</amountcr></detail>"
               "</details>";
    };
    EXPECT_EQ(app::BuildCreateRequest(Session(), app::kDebitVoucher, header, lines),
              head("CreateDebitVoucher") + cashDetails + "</CreateDebitVoucher>");
    EXPECT_EQ(app::BuildCreateRequest(Session(), app::kCreditVoucher, header, lines),
              head("CreateCreditVoucher") + cashDetails + "</CreateCreditVoucher>");
    // A new journal voucher empties line one's blank-only description, while the modify case below
    // sends it unchanged as "  ".
    EXPECT_EQ(app::BuildCreateRequest(Session(), app::kJournalVoucher, header, lines),
              head("CreateJournalVoucher") + journalDetails("") + "</CreateJournalVoucher>");
    EXPECT_EQ(app::BuildModifyRequest(Session(), app::kDebitVoucher, header, "DV-3", lines),
              head("ModifyDebitVoucher") + "<voucherno>DV-3</voucherno>" + cashDetails + "</ModifyDebitVoucher>");
    EXPECT_EQ(app::BuildModifyRequest(Session(), app::kCreditVoucher, header, "CV-1", lines),
              head("ModifyCreditVoucher") + "<voucherno>CV-1</voucherno>" + cashDetails + "</ModifyCreditVoucher>");
    EXPECT_EQ(app::BuildModifyRequest(Session(), app::kJournalVoucher, header, "JV-2", lines),
              head("ModifyJournalVoucher") + "<voucherno>JV-2</voucherno>" + journalDetails("  ") +
                  "</ModifyJournalVoucher>");
}

// An empty line list still writes an empty details element, and an empty header description still
// writes its element.
TEST(VoucherRequestsTest, AVoucherWithoutLinesStillSendsItsDetails) {
    EXPECT_EQ(app::BuildCreateRequest(Session(), app::kDebitVoucher, {"1/2/2024", ""}, {}),
              "<CreateDebitVoucher><sessionid>s1</sessionid><date>1/2/2024</date><description></description>"
              "<details></details></CreateDebitVoucher>");
}

// One fetched row read under each kind: debit reads debit into the amount, credit reads credit
// into the amount, and the journal fills both amount and credit; an empty description element
// reads as "".
TEST(VoucherRequestsTest, FetchedLinesTakeTheKindsAmountElements) {
    const auto doc = wire::ParseXml(
        "<r><Voucher><acccode>5</acccode><accname>Expenses</accname><description></description>"
        "<debit>12.50</debit><credit>3.00</credit></Voucher></r>");
    const auto voucher = doc.document_element().child("Voucher");
    EXPECT_EQ(app::ReadFetchedLine(voucher, app::kDebitVoucher), (VoucherLine{"5", "Expenses", "", "12.50", ""}));
    EXPECT_EQ(app::ReadFetchedLine(voucher, app::kCreditVoucher), (VoucherLine{"5", "Expenses", "", "3.00", ""}));
    EXPECT_EQ(app::ReadFetchedLine(voucher, app::kJournalVoucher),
              (VoucherLine{"5", "Expenses", "", "12.50", "3.00"}));

    // A credit voucher never reads debit, so a line without one loads.
    const auto creditOnly = wire::ParseXml(
        "<r><Voucher><acccode>4</acccode><accname>Income</accname><credit>9</credit></Voucher></r>");
    // The debit element is absent here, which the credit kind accepts because it reads only
    // credit.
    EXPECT_EQ(app::ReadFetchedLine(creditOnly.document_element().child("Voucher"), app::kCreditVoucher),
              (VoucherLine{"4", "Income", "", "9", ""}));
}

// For a debit voucher, these rows fail: no acccode, an empty accname, no debit, and a description
// holding an element rather than text.
TEST(VoucherRequestsTest, AFetchedLineMissingARequiredValueFails) {
    const char* broken[] = {
        "<Voucher><accname>N</accname><debit>1</debit><credit>0</credit></Voucher>",
        "<Voucher><acccode>5</acccode><accname></accname><debit>1</debit><credit>0</credit></Voucher>",
        "<Voucher><acccode>5</acccode><accname>N</accname><credit>0</credit></Voucher>",
        "<Voucher><acccode>5</acccode><accname>N</accname><description><b/></description><debit>1</debit></Voucher>",
    };
    for (const char* line : broken) {
        const auto doc = wire::ParseXml(line);
        EXPECT_THROW(app::ReadFetchedLine(doc.document_element(), app::kDebitVoucher), wire::WireError) << line;
    }
    // The debit kind ignores credit, so this row would load as a debit line; the journal kind also
    // needs credit and refuses it.
    const auto noCredit = wire::ParseXml("<Voucher><acccode>5</acccode><accname>N</accname><debit>1</debit></Voucher>");
    EXPECT_THROW(app::ReadFetchedLine(noCredit.document_element(), app::kJournalVoucher), wire::WireError);
}

// Criteria fields run voucher number, account code, from date, to date, amount, amount option;
// empty voucher number, code and amount are left out, and the amount option goes even without an
// amount.
TEST(VoucherSearchRequestTest, OptionalCriteriaTravelOnlyWhenTyped) {
    app::VoucherSearchCriteria criteria{"", "", "8/14/1975", "12/31/2026", "", "="};
    EXPECT_EQ(app::BuildSearchRequest(Session(), "1", criteria),
              "<SearchVoucher><sessionid>s1</sessionid><datefrom>8/14/1975</datefrom><dateto>12/31/2026</dateto>"
              "<amountoption>=</amountoption><vtype>dv</vtype></SearchVoucher>");
    // A blank-only voucher number is not trimmed and is sent as it stands; ">" is escaped as &gt;.
    criteria = {" ", "1-1", "1/1/2026", "1/31/2026", "100", ">"};
    EXPECT_EQ(app::BuildSearchRequest(Session(), "2", criteria),
              "<SearchVoucher><sessionid>s1</sessionid><voucherno> </voucherno><acccode>1-1</acccode>"
              "<datefrom>1/1/2026</datefrom><dateto>1/31/2026</dateto><amount>100</amount>"
              "<amountoption>&gt;</amountoption><vtype>cv</vtype></SearchVoucher>");
    // The search kind texts "1", "2" and "3" become vtype dv, cv and jv.
    EXPECT_NE(app::BuildSearchRequest(Session(), "3", criteria).find("<vtype>jv</vtype>"), std::string::npos);
}

// A result row keeps its texts unchanged, so "10.10" keeps its trailing zero, and a self-closing
// description reads as "".
TEST(VoucherSearchRequestTest, ResultRowsKeepTheTextsAndAllowAnEmptyDescription) {
    const auto doc = wire::ParseXml(
        "<r><Voucher><voucherno>DV-2</voucherno><voucherdate>1/5/2026</voucherdate><description/>"
        "<amount>10.10</amount></Voucher><Voucher><voucherno>DV-3</voucherno><amount>1</amount></Voucher></r>");
    const auto first = doc.document_element().child("Voucher");
    EXPECT_EQ(app::ReadSearchResult(first), (app::VoucherSearchResult{"DV-2", "1/5/2026", "", "10.10"}));
    // The second row has a number and an amount but no voucherdate, which makes ReadSearchResult
    // throw.
    EXPECT_THROW(app::ReadSearchResult(first.next_sibling("Voucher")), wire::WireError);  // no date
}

// KindOfSearch returns the address of the matching kind constant, so identity is compared, not
// contents.
TEST(VoucherKindTest, SearchKindTextsNameTheKinds) {
    EXPECT_EQ(app::KindOfSearch("1"), &app::kDebitVoucher);
    EXPECT_EQ(app::KindOfSearch("2"), &app::kCreditVoucher);
    EXPECT_EQ(app::KindOfSearch("3"), &app::kJournalVoucher);
    EXPECT_EQ(app::KindOfSearch("4"), nullptr);
    // The text must match exactly; a leading blank is not trimmed and gives nullptr like an
    // unknown number.
    EXPECT_EQ(app::KindOfSearch(" 1"), nullptr);
}

}  // namespace
