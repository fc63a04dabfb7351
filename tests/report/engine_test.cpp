/*
 * Unit tests of the report engine. They cover expressions evaluated with exact decimal money,
 * running SUM totals and their overflow, and compile errors that quote the offending text. They
 * also check that every built-in layout's expressions compile, that data-set loading binds fields
 * by name, and how pages are laid out. The page tests cover running balances across page breaks,
 * footers, summary placement and cut text. Further tests cover cancellation through the progress
 * callback and a CSV round trip. Reports are produced from rows given as field-name/value pairs
 * through the report_test helpers.
 */
#include <gtest/gtest.h>

#include "report/CsvExport.hpp"
#include "report/Expression.hpp"
#include "report/ReportError.hpp"
#include "report/Template.hpp"
#include "report/TextExport.hpp"
#include "tests/report/report_fixture.hpp"

namespace {

using report::ReportId;
using report_test::ProduceFromRows;
using report_test::RowText;

// Text is quoted so an expected "'x'" is told apart from an amount or a bool; any other kind shows
// as "?".
std::string Show(const report::ExprValue& value) {
    if (const auto* amount = std::get_if<wire::Amount>(&value)) return amount->ToGeneral();
    if (const auto* text = std::get_if<std::string>(&value)) return "'" + *text + "'";
    if (const auto* truth = std::get_if<bool>(&value)) return *truth ? "true" : "false";
    return "?";
}

// --- expressions -------------------------------------------------------------------------------

const std::vector<wire::Field> kFields = {{"debit", wire::FieldKind::Amount, 0},
                                          {"credit", wire::FieldKind::Amount, 0},
                                          {"name", wire::FieldKind::Text, 10}};

wire::Row AmountsRow(const char* debit, const char* credit) {
    // The values follow kFields' order: debit, credit, then name "x".
    return {wire::Amount::Parse(debit), wire::Amount::Parse(credit), std::string("x")};
}

TEST(Expression, EvaluatesEachFormWithExactMoney) {
    struct Case {
        const char* text;
        const char* expected;
    };
    // Every case runs on debit 10.1 and credit 0.2: 10.1 - 0.2 = 9.9 and 10.1 + 0.05 = 10.15. The
    // data set is compiled as "DS" while texts say "ds" or "ds.DEBIT", and IF appears in three
    // casings, so names and functions match regardless of case.
    const Case cases[] = {
        {"ds.debit + ds.credit", "10.3"},  // 10.1 + 0.2, exactly
        {"ds.debit - ds.credit", "9.9"},
        {"ds.credit - ds.debit", "-9.9"},
        {"(ds.debit) >= ds.credit", "true"},
        {"ds.credit >= ds.debit", "false"},
        {"if((ds.debit >= ds.credit),'DB','CR')", "'DB'"},
        {"IF(ds.credit >= ds.debit, 'DB', 'CR')", "'CR'"},
        {"iF(ds.debit>=ds.debit,ds.debit-ds.debit,1)", "0"},
        {"ds.name", "'x'"},
        {"ds.DEBIT + 0.05", "10.15"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto expression = report::Expression::Compile(c.text, "DS", kFields);
        EXPECT_EQ(Show(expression.Evaluate(AmountsRow("10.1", "0.2"))), c.expected);
    }
}

TEST(Expression, SumRunsOverRowsAndIsNeverReset) {
    auto running = report::Expression::Compile("Sum(ds.debit) - SUM(ds.credit)", "ds", kFields);
    const wire::Row rows[] = {AmountsRow("100", "0"), AmountsRow("0", "30"), AmountsRow("0", "70")};
    std::vector<std::string> seen;
    for (const auto& row : rows) {
        // Advance adds the row to the running totals before Evaluate reads them. After 100/0 the
        // result is 100 - 0 = 100, after 0/30 it is 100 - 30 = 70, and after 0/70 it is 100 - 100
        // = 0.
        running.Advance(row);
        seen.push_back(Show(running.Evaluate(row)));
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"100", "70", "0"}));
}

TEST(Expression, RefusesWhatItCannotComputeNamingTheText) {
    const char* bad[] = {
        "",                            // nothing
        "ds.missing",                  // no such field
        "other.debit",                 // another data set
        "ds.debit +",                  // ends early
        "ds.name + ds.debit",          // text is not money
        "IF(ds.debit, 'DB', 'CR')",    // an amount is not a condition
        "IF(ds.debit >= 0, 'DB', 1)",  // results of two kinds
        "SUM(SUM(ds.debit))",          // nested totals
        "AVG(ds.debit)",               // unknown function
        "'open",                       // unclosed text
        "ds.debit ds.credit",          // two values side by side
        "1.234",                       // three decimals
    };
    // Each text must raise ReportError whose message contains the text in double quotes; for ""
    // that is `""`. A successful compile is a failure, and any other exception type escapes and
    // fails the test.
    for (const auto* text : bad) {
        SCOPED_TRACE(text);
        try {
            report::Expression::Compile(text, "ds", kFields);
            ADD_FAILURE() << "accepted";
        } catch (const report::ReportError& e) {
            EXPECT_NE(std::string(e.what()).find(std::string("\"") + text + "\""), std::string::npos) << e.what();
        }
    }
}

TEST(Expression, ATotalThatDoesNotFitFailsInsteadOfWrapping) {
    auto total = report::Expression::Compile("SUM(ds.debit)", "ds", kFields);
    const auto huge = AmountsRow("90000000000000000", "0");  // 9e16 of 9.2e16 possible
    total.Advance(huge);
    // A second 9e16 makes the total 1.8e17, past the stated maximum of about 9.2e16, so the second
    // Advance must throw. Likewise 0 - 9e16 - 9e16 falls below the minimum.
    EXPECT_THROW(total.Advance(huge), report::ReportError);
    const auto difference = report::Expression::Compile("ds.credit - ds.debit - ds.debit", "ds", kFields);
    EXPECT_THROW(difference.Evaluate(huge), report::ReportError);
}

// Each layout must name the same data set as its report info, and every expression element must
// compile against that report's declared fields.
TEST(Expression, EveryLayoutExpressionCompilesAgainstItsDataSet) {
    for (const auto& info : report::AllReports()) {
        const auto& layout = report::TemplateFor(info.id);
        EXPECT_EQ(layout.dataSetName, info.dataSetName);
        for (const auto& band : layout.bands) {
            for (const auto& element : band.elements) {
                if (element.kind != report::ElementKind::Expression) continue;
                EXPECT_NO_THROW(report::Expression::Compile(element.text, info.dataSetName,
                                                            report::DeclaredFields(info.id)))
                    << element.text;
            }
        }
    }
}

// --- data sets ----------------------------------------------------------------------------------

TEST(DataSets, LoadBindsByNameAndRefusesWhatDoesNotFit) {
    const auto good = report_test::Packet(ReportId::TrialBalanceWithOpenings,
                                          {{{"acccode", "1"}, {"accname", "A"}, {"opendb", "1"}, {"opencr", "0"},
                                            {"cdebit", "0"}, {"ccredit", "2"}}});
    EXPECT_EQ(report::LoadDataSet(ReportId::TrialBalanceWithOpenings, good).rows.size(), 1u);

    // An extra field (vtype) is ignored.
    std::string extra = good;
    // A replace of length 0 is an insert, placing the extra field declaration just before
    // </FIELDS>.
    extra.replace(extra.find("</FIELDS>"), 0, R"(<FIELD attrname="vtype" fieldtype="string" WIDTH="2"/>)");
    EXPECT_EQ(report::LoadDataSet(ReportId::TrialBalanceWithOpenings, extra).rows.size(), 1u);

    struct Case {
        std::string body;
        std::string message;
    };
    std::string noCcredit = good;
    // The erased length is that of the literal, so the packet must contain exactly this
    // declaration. If find returns npos, replace throws std::out_of_range instead.
    noCcredit.replace(noCcredit.find(R"(<FIELD attrname="ccredit")"), std::string(R"(<FIELD attrname="ccredit" fieldtype="fixed" DECIMALS="2" WIDTH="32"/>)").size(), "");
    // A missing field must be named in quotes, a server error reply must pass its message through,
    // HTML must be rejected as not report data, and an empty body as empty.
    const Case cases[] = {
        {noCcredit, "\"ccredit\""},
        {"<GetOptions><isSuccess>0</isSuccess><error>Session expired, log in again</error></GetOptions>",
         "Session expired, log in again"},
        {"<html><body>Bad gateway</body></html>", "not report data"},
        {"", "empty"},
    };
    for (const auto& c : cases) {
        try {
            report::LoadDataSet(ReportId::TrialBalanceWithOpenings, c.body);
            ADD_FAILURE() << "loaded: " << c.body;
        } catch (const report::ReportError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

// --- pages --------------------------------------------------------------------------------------

std::vector<RowText> LedgerRows(int count) {
    std::vector<RowText> rows;
    for (int i = 1; i <= count; ++i) {
        // Every row debits 10; every third row also credits 45.
        rows.push_back({{"voucherno_", "DV-" + std::to_string(i)}, {"voucherdate", "1/5/2026"},
                        {"description", "Line " + std::to_string(i)}, {"debit", "10"}, {"credit", i % 3 ? "0" : "45"}});
    }
    return rows;
}

TEST(Pages, RunningBalanceCarriesOverPageBreaksAndEveryPageHasItsFooter) {
    const auto produced = ProduceFromRows(ReportId::AccountLedger, LedgerRows(120));
    ASSERT_EQ(produced.PageCount(), 3u);
    const auto rows = report::RowTable(produced);
    ASSERT_EQ(rows.size(), 120u);
    // After row i the balance is 10 i - 45 floor(i / 3), on a debit side until credits overtake.
    for (int i = 1; i <= 120; ++i) {
        const long balance = 10L * i - 45L * (i / 3);
        EXPECT_EQ(rows[i - 1][5], std::to_string(balance < 0 ? -balance : balance)) << "row " << i;
        EXPECT_EQ(rows[i - 1][6], balance > 0 ? "DB" : "CR") << "row " << i;
    }
    for (std::size_t page = 0; page < produced.PageCount(); ++page) {
        const auto text = report::RenderTextPage(produced, page);
        EXPECT_NE(text.find("Account Ledger"), std::string::npos);
        EXPECT_NE(text.find("Voucher No  Date"), std::string::npos);
        // The page number is looked for after a newline and three spaces, counting pages from 1.
        EXPECT_NE(text.find("\n   " + std::to_string(page + 1) + " "), std::string::npos) << text;
        EXPECT_NE(text.find("12/13/2026 9:05:00 AM"), std::string::npos);
    }
}

TEST(Pages, SummaryComesOnceAfterTheLastRowAndMovesToANewPageWhenFull) {
    // Rows that fill the first page exactly leave no room for the totals.
    const int perPage = (report::kBodyHeight - 121 - 18 - 24) / 22;
    std::vector<RowText> rows;
    for (int i = 0; i < perPage; ++i) {
        rows.push_back({{"acccode", std::to_string(i)}, {"accname", "A"}, {"opendb", "1"}, {"opencr", "0"},
                        {"cdebit", "0.01"}, {"ccredit", "0"}});
    }
    const auto produced = ProduceFromRows(ReportId::TrialBalanceWithOpenings, rows);
    // The totals must be absent from page 1 and present once, on page 2.
    ASSERT_EQ(produced.PageCount(), 2u);
    EXPECT_EQ(report::RenderTextPage(produced, 0).find("Totals:"), std::string::npos);
    const auto last = report::RenderTextPage(produced, 1);
    EXPECT_NE(last.find("Totals:"), std::string::npos);
    // Each row adds 0.01 to cdebit, so the totals show the row count and perPage cents.
    EXPECT_NE(last.find(std::to_string(perPage) + " "), std::string::npos);
    EXPECT_NE(last.find(wire::Amount::FromCents(perPage).ToGeneral()), std::string::npos);
}

TEST(Pages, LongTextIsKeptWholeInTheDataAndCutOnlyAtItsBox) {
    const std::string longName(300, 'N');
    const auto produced = ProduceFromRows(
        ReportId::TrialBalance, {{{"acccode", "1"}, {"accname", longName}, {"totaldebit", "99999999999.99"}, {"totalcredit", "0"}}});
    // The row table keeps all 300 characters, while the text rendering must not contain the whole
    // name.
    EXPECT_EQ(report::RowTable(produced).at(0).at(1), longName);
    const auto text = report::RenderText(produced);
    EXPECT_NE(text.find("99999999999.99"), std::string::npos);  // amounts are never cut
    EXPECT_EQ(text.find(longName), std::string::npos);          // the name stops at its column's edge
}

TEST(Pages, ProductionCanBeCancelledAndReportsProgress) {
    auto options = report_test::FixtureOptions();
    std::size_t calls = 0;
    options.progress = [&](std::size_t done, std::size_t total) {
        EXPECT_LE(done, total);
        // The callback returns false on its third call. Exactly 3 calls prove production stops at
        // the first false and raises Cancelled; 5000 rows ensure it is called at least that often.
        return ++calls < 3;
    };
    EXPECT_THROW(ProduceFromRows(ReportId::AccountLedger, LedgerRows(5000), options), report::Cancelled);
    EXPECT_EQ(calls, 3u);
}

// --- row table and CSV --------------------------------------------------------------------------

TEST(Csv, ParsesBackToThePrintedRowsWithGroupValuesOnEachRow) {
    const auto produced = ProduceFromRows(
        ReportId::VoucherBook,
        {{{"voucher_", "JV-1"}, {"voucherdate", "3/1/2026"}, {"acccode", "5-1"}, {"accname", "Rent, \"Main\" shop"},
          {"description", "line one\r\nline two"}, {"debit", "1200"}, {"credit", "0"}},
         {{"voucher_", "JV-1"}, {"voucherdate", "3/1/2026"}, {"acccode", "1-1-1"}, {"accname", "کیش"},
          {"debit", "0"}, {"credit", "1200"}},
         {{"voucher_", ""}, {"acccode", "9"}, {"accname", "No voucher"}, {"debit", "1"}, {"credit", "0"}}});
    const auto parsed = report_test::ParseCsv(report::RenderCsv(produced));
    // Commas, quotes, CRLF and non-Latin text come back intact. Voucher and date are repeated on
    // the second row, and a row with an empty voucher empties the date too, though no date was
    // given for it.
    const std::vector<std::vector<std::string>> expected = {
        {"Voucher", "Date", "Account Code", "Account Name", "Description", "Debit", "Credit"},
        {"JV-1", "3/1/2026", "5-1", "Rent, \"Main\" shop", "line one\r\nline two", "1200", "0"},
        {"JV-1", "3/1/2026", "1-1-1", "کیش", "", "0", "1200"},
        {"", "", "9", "No voucher", "", "1", "0"},  // a new group with empty values empties them
    };
    EXPECT_EQ(parsed, expected);
}

}  // namespace
