// The reports: exactly the fields of the client's data sets, rows in report order, balances from
// the running totals, refusals as the usual envelope.
#include "server/ops/report_support.hpp"
#include "tests/server/books_fixture.hpp"
#include "wire/reply.hpp"

namespace server_test {
namespace {

class Reports : public BooksTest {
protected:
    // The books: cash 1000 opened against capital "3", then six vouchers from January to March.
    // Cash stands at 1000 − 350 + 500 = 1150 before February, and income "4" has 500 + 200 = 700
    // of credits by March.
    void SetUp() override {
        BooksTest::SetUp();
        if (IsSkipped()) return;
        AddAccount("5", "Northwind");  // 1-2-1
        AddAccount("5", "Cedar");      // 1-2-2
        AddAccount("7", "Greenfield");  // 2-1-1
        wire::XmlElement balances("UpdateOpeningBalances");
        balances.Add("sessionid", Admin());
        auto& list = balances.AddGroup("Accounts");
        list.AddGroup("Account").Add("acccode", "1-1-1").Add("opendb", "1000").Add("opencr", "");
        list.AddGroup("Account").Add("acccode", "3").Add("opendb", "").Add("opencr", "1000");
        ASSERT_TRUE(Succeeded(Call("/UpdateOpeningBalances", balances)));
        Saved("dv", "1/10/2026", "Rent Jan", {{"5", "Office", "300"}, {"2-1-1", "", "50"}});
        Saved("cv", "1/20/2026", "Sales", {{"4", "Counter", "500"}});
        Saved("jv", "2/5/2026", "Invoice", {{"1-2-1", "", "200", ""}, {"4", "", "", "200"}});
        Saved("jv", "2/6/2026", "Payment in", {{"1-1-2", "", "120", ""}, {"1-2-1", "", "", "120"}});
        Saved("dv", "2/7/2026", "Fuel", {{"5", "", "80"}});
        Saved("cv", "3/1/2026", "Cedar pays", {{"1-2-2", "", "60"}});
    }

    // With amount set, values are read through AmountAt, so they compare as plain figures such as
    // "300".
    std::vector<std::string> Column(const wire::DataSet& set, const char* field, bool amount = false) {
        std::vector<std::string> values;
        for (std::size_t i = 0; i < set.rows.size(); ++i) values.push_back(amount ? AmountAt(set, i, field) : TextAt(set, i, field));
        return values;
    }

    // A report refused with the envelope and its error text.
    std::string Refusal(const std::string& root, Params fields) {
        // The report's body is parsed whole and the envelope's error text returned.
        const auto reply = wire::ParseXml(ReportBody(root, fields));
        return Error(reply);
    }
};

using Strings = std::vector<std::string>;

TEST_P(Reports, EveryReportDeclaresExactlyTheFieldsOfItsDataSet) {
    const Params period{{"from", "1/1/2026"}, {"to", "12/31/2026"}};
    const std::vector<std::tuple<std::string, Params, std::vector<wire::Field>>> reports{
        {"ReportChartOfAccounts", {}, datasets::ChartOfAccounts()},
        {"ReportVoucherBook", {{"from", "1/1/2026"}, {"to", "12/31/2026"}, {"dv", "1"}, {"cv", "1"}, {"jv", "1"}},
         datasets::VoucherBook()},
        {"ReportAccountLedger", {{"from", "1/1/2026"}, {"to", "12/31/2026"}, {"acccode", "1-1-1"}}, datasets::Ledger()},
        {"ReportCashBook", {{"from", "1/1/2026"}, {"to", "12/31/2026"}, {"acccode", "1-1-1"}}, datasets::CashBook()},
        {"ReportTrialBalanceWithBalance", period, datasets::Balances()},
        {"ReportTrialBalanceWithoutBalance", period, datasets::TrialBalance()},
        {"ReportBalanceSheet", period, datasets::Balances()},
        {"ReportAccountReceiveable", {}, datasets::Balances()},
        {"ReportAccountPayable", {}, datasets::Balances()},
        {"ReportOpeningBalances", {}, datasets::OpeningBalances()},
    };
    for (const auto& [root, fields, declared] : reports) {
        const std::string body = ReportBody(root, fields);
        pugi::xml_document packet;
        ASSERT_TRUE(packet.load_string(body.c_str())) << root;
        Strings names, expected;
        // Field names are gathered in packet order; each text field with a declared width must
        // carry that width.
        for (auto field : packet.child("DATAPACKET").child("METADATA").child("FIELDS").children("FIELD")) {
            names.push_back(field.attribute("attrname").value());
            const auto& want = declared[names.size() - 1];
            if (want.kind == wire::FieldKind::Text && want.width > 0) {
                EXPECT_EQ(field.attribute("WIDTH").as_int(), want.width) << root << "." << want.name;
            }
        }
        for (const auto& field : declared) expected.push_back(field.name);
        EXPECT_EQ(names, expected) << root;
        const auto set = wire::ReadDataPacket(body, declared);
        // Every report must have at least one row with these books.
        EXPECT_FALSE(set.rows.empty()) << root;
    }
}

TEST_P(Reports, VoucherBookListsEveryLineIncludingCashLinesGroupedByVoucher) {
    const auto all = Report("ReportVoucherBook",
                            {{"from", "1/1/2026"}, {"to", "2/28/2026"}, {"dv", "1"}, {"cv", "1"}, {"jv", "1"}},
                            datasets::VoucherBook());
    // Vouchers come in date order, and each debit or credit voucher ends with its cash line.
    // DV-1's cash credit is 300 + 50 = 350, and CV-1's cash debit of 500 follows the income line.
    // CV-2, dated 3/1, falls outside the period.
    EXPECT_EQ(Column(all, "voucher_"), (Strings{"DV-1", "DV-1", "DV-1", "CV-1", "CV-1", "JV-1", "JV-1", "JV-2",
                                                "JV-2", "DV-2", "DV-2"}));
    EXPECT_EQ(Column(all, "acccode"), (Strings{"5", "2-1-1", "1-1-1", "4", "1-1-1", "1-2-1", "4", "1-1-2", "1-2-1",
                                               "5", "1-1-1"}));
    EXPECT_EQ(Column(all, "debit", true), (Strings{"300", "50", "0", "0", "500", "200", "0", "120", "0", "80", "0"}));
    EXPECT_EQ(Column(all, "credit", true), (Strings{"0", "0", "350", "500", "0", "0", "200", "0", "120", "0", "80"}));
    EXPECT_EQ(TextAt(all, 2, "accname"), "Cash in hand");
    EXPECT_EQ(TextAt(all, 2, "description"), "Rent Jan");
    EXPECT_EQ(TextAt(all, 0, "voucherdate"), "1/10/2026");

    const auto journals = Report("ReportVoucherBook",
                                 {{"from", "1/1/2026"}, {"to", "12/31/2026"}, {"dv", "0"}, {"cv", "0"}, {"jv", "1"}},
                                 datasets::VoucherBook());
    EXPECT_EQ(Column(journals, "voucher_"), (Strings{"JV-1", "JV-1", "JV-2", "JV-2"}));
    // With every kind switched off the report is empty, not refused.
    EXPECT_TRUE(Report("ReportVoucherBook", {{"from", "1/1/2026"}, {"to", "12/31/2026"}, {"dv", "0"}, {"cv", "0"},
                                             {"jv", "0"}},
                       datasets::VoucherBook())
                    .rows.empty());
}

TEST_P(Reports, LedgerBringsTheBalanceForwardAndCoversSubAccounts) {
    // Cash brought forward to 2/1 is 1000 − 350 + 500 = 1150, dated on the From date and without a
    // voucher number.
    const auto cash = Report("ReportAccountLedger", {{"from", "2/1/2026"}, {"to", "3/31/2026"}, {"acccode", "1-1-1"}},
                             datasets::Ledger());
    EXPECT_EQ(Column(cash, "voucherno_"), (Strings{"", "DV-2", "CV-2"}));
    EXPECT_EQ(Column(cash, "description"), (Strings{"Balance brought forward", "Fuel", "Cedar pays"}));
    EXPECT_EQ(Column(cash, "debit", true), (Strings{"1150", "0", "60"}));
    EXPECT_EQ(Column(cash, "credit", true), (Strings{"0", "80", "0"}));
    EXPECT_EQ(TextAt(cash, 0, "voucherdate"), "2/1/2026");

    // A group account: its sub-accounts' postings in date order, nothing brought forward at zero.
    const auto receivable = Report("ReportAccountLedger", {{"from", "1/1/2026"}, {"to", "12/31/2026"}, {"acccode", "1-2"}},
                                   datasets::Ledger());
    EXPECT_EQ(Column(receivable, "voucherno_"), (Strings{"JV-1", "JV-2", "CV-2"}));
    EXPECT_EQ(Column(receivable, "debit", true), (Strings{"200", "0", "0"}));
    EXPECT_EQ(Column(receivable, "credit", true), (Strings{"0", "120", "60"}));

    // A credit balance is brought forward on the credit side.
    const auto income = Report("ReportAccountLedger", {{"from", "3/1/2026"}, {"to", "3/31/2026"}, {"acccode", "4"}},
                               datasets::Ledger());
    ASSERT_EQ(income.rows.size(), 1u);
    EXPECT_EQ(AmountAt(income, 0, "credit"), "700");

    EXPECT_EQ(Refusal("ReportAccountLedger", {{"from", "1/1/2026"}, {"to", "1/2/2026"}, {"acccode", ""}}),
              "Choose the account of the ledger.");
    // "%" is taken as a literal code, not a pattern.
    EXPECT_EQ(Refusal("ReportAccountLedger", {{"from", "1/1/2026"}, {"to", "1/2/2026"}, {"acccode", "%"}}),
              "There is no account with the code \"%\".");
}

TEST_P(Reports, CashBookFollowsTheCashAccountOfTheOptionsAndNamesTheOtherAccount) {
    // The cash book follows cash "1-1-1" whatever code is asked for, even the unknown "9-9".
    // JV-2's receipt goes to "1-1-2" and is not listed. A line with no description shows its
    // voucher's description, as "Rent Jan" and "Fuel" do.
    const auto book = Report("ReportCashBook", {{"from", "1/1/2026"}, {"to", "2/28/2026"}, {"acccode", "9-9"}},
                             datasets::CashBook());
    EXPECT_EQ(Column(book, "voucherno_"), (Strings{"", "DV-1", "DV-1", "CV-1", "DV-2"}));
    EXPECT_EQ(Column(book, "accname"), (Strings{"Balance brought forward", "Expenses", "Greenfield", "Income", "Expenses"}));
    EXPECT_EQ(Column(book, "debit", true), (Strings{"1000", "0", "0", "500", "0"}));
    EXPECT_EQ(Column(book, "credit", true), (Strings{"0", "300", "50", "0", "80"}));
    EXPECT_EQ(Column(book, "description"), (Strings{"Balance brought forward", "Office", "Rent Jan", "Counter", "Fuel"}));
}

TEST_P(Reports, TrialBalancesBalanceAndStartFromThePeriodsOpening) {
    const Params february{{"from", "2/1/2026"}, {"to", "2/28/2026"}};
    const auto with = Report("ReportTrialBalanceWithBalance", february, datasets::Balances());
    const auto without = Report("ReportTrialBalanceWithoutBalance", february, datasets::TrialBalance());
    EXPECT_EQ(Column(with, "acccode"), (Strings{"1-1-1", "1-1-2", "1-2-1", "2-1-1", "3", "4", "5"}));
    // February openings are January's results: cash 1150, rent 300 on "5", the 50 paid to the
    // supplier as a debit, and income credit 500.
    EXPECT_EQ(Column(with, "opendb", true), (Strings{"1150", "0", "0", "50", "0", "0", "300"}));
    EXPECT_EQ(Column(with, "opencr", true), (Strings{"0", "0", "0", "0", "1000", "500", "0"}));
    EXPECT_EQ(Column(with, "cdebit", true), (Strings{"0", "120", "200", "0", "0", "0", "80"}));
    EXPECT_EQ(Column(with, "ccredit", true), (Strings{"80", "0", "120", "0", "0", "200", "0"}));
    // The supplier was paid in January: nothing in February but its opening.
    EXPECT_EQ(TextAt(with, 3, "accname"), "Greenfield");
    // Totals add the opening and the period per side without netting: "5" has 300 + 80 = 380
    // debit, "4" has 500 + 200 = 700 credit, and cash keeps 1150 debit against 80 credit.
    EXPECT_EQ(Column(without, "totaldebit", true), (Strings{"1150", "120", "200", "50", "0", "0", "380"}));
    EXPECT_EQ(Column(without, "totalcredit", true), (Strings{"80", "0", "120", "0", "1000", "700", "0"}));
    // Each pair of columns must sum equal across all rows: openings, movements and totals.
    wire::Amount sums[6];
    const char* fields[6] = {"opendb", "opencr", "cdebit", "ccredit", "totaldebit", "totalcredit"};
    for (std::size_t r = 0; r < without.rows.size(); ++r) {
        for (int f = 0; f < 6; ++f) sums[f] += std::get<wire::Amount>(without.At(r, fields[f]));
    }
    EXPECT_EQ(sums[0], sums[1]);
    EXPECT_EQ(sums[2], sums[3]);
    EXPECT_EQ(sums[4], sums[5]);
}

TEST_P(Reports, BalanceSheetReceivableAndPayableListTheirAccounts) {
    const auto sheet = Report("ReportBalanceSheet", {{"from", "1/1/2026"}, {"to", "12/31/2026"}}, datasets::Balances());
    // Income "4" and expenses "5" are not listed here.
    EXPECT_EQ(Column(sheet, "acccode"), (Strings{"1-1-1", "1-1-2", "1-2-1", "1-2-2", "2-1-1", "3"}));
    const auto receivable = Report("ReportAccountReceiveable", {}, datasets::Balances());
    // Only the accounts under "1-2" are listed: "1-2-1" with 200 debited and 120 credited, and
    // "1-2-2" with its payment of 60.
    EXPECT_EQ(Column(receivable, "acccode"), (Strings{"1-2-1", "1-2-2"}));
    EXPECT_EQ(Column(receivable, "cdebit", true), (Strings{"200", "0"}));
    EXPECT_EQ(Column(receivable, "ccredit", true), (Strings{"120", "60"}));
    const auto payable = Report("ReportAccountPayable", {}, datasets::Balances());
    EXPECT_EQ(Column(payable, "accname"), (Strings{"Greenfield"}));
    EXPECT_EQ(Column(payable, "cdebit", true), (Strings{"50"}));
}

TEST_P(Reports, ChartAndOpeningBalancesListTheChart) {
    const auto chart = Report("ReportChartOfAccounts", {}, datasets::ChartOfAccounts());
    // Thirteen accounts in chart order, with each group before its members, so "1-1-1" is third
    // after "1" and "1-1".
    ASSERT_EQ(chart.rows.size(), 13u);
    EXPECT_EQ(TextAt(chart, 2, "acccode"), "1-1-1");
    EXPECT_EQ(TextAt(chart, 2, "acctype"), "Asset");
    const auto opening = Report("ReportOpeningBalances", {}, datasets::OpeningBalances());
    // Only the eight posting accounts are listed, zero openings included.
    EXPECT_EQ(Column(opening, "acccode"), (Strings{"1-1-1", "1-1-2", "1-2-1", "1-2-2", "2-1-1", "3", "4", "5"}));
    EXPECT_EQ(Column(opening, "opendb", true), (Strings{"1000", "0", "0", "0", "0", "0", "0", "0"}));
    EXPECT_EQ(Column(opening, "opencr", true), (Strings{"0", "0", "0", "0", "0", "1000", "0", "0"}));
}

TEST_P(Reports, RequestsThatDoNotReadAreRefusedByName) {
    const std::vector<std::tuple<std::string, Params, std::string>> cases{
        {"ReportTrialBalanceWithBalance", {{"from", "1/32/2026"}, {"to", "2/1/2026"}},
         "The From date \"1/32/2026\" is not a valid date"},
        {"ReportBalanceSheet", {{"from", "1/1/2026"}, {"to", "2026-02-01"}}, "The To date \"2026-02-01\" is not a valid date"},
        {"ReportCashBook", {{"from", "3/1/2026"}, {"to", "2/1/2026"}, {"acccode", "1-1-1"}},
         "The period is empty: the From date 3/1/2026 is after the To date 2/1/2026."},
        {"ReportVoucherBook", {{"from", "1/1/2026"}, {"to", "2/1/2026"}, {"dv", "yes"}, {"cv", "1"}, {"jv", "1"}},
         "Element \"dv\" must be 1 or 0, not \"yes\"."},
        {"ReportTrialBalanceWithoutBalance", {{"to", "2/1/2026"}}, "The request is incomplete"},
    };
    for (const auto& [root, fields, message] : cases) {
        const auto error = Refusal(root, fields);
        // Only the message's start is compared, since the service's text may go on.
        EXPECT_EQ(error.substr(0, message.size()), message) << root << ": " << error;
    }
}

// Each account's figures fit in 64 bits of cents, but a group's balance adds several of them.
TEST_P(Reports, AGroupBalanceTooLargeToAddUpIsRefusedNotWrapped) {
    wire::XmlElement balances("UpdateOpeningBalances");
    balances.Add("sessionid", Admin());
    auto& list = balances.AddGroup("Accounts");
    // Each opening is 6×10^18 cents, within the signed 64-bit range, but the two add up to
    // 1.2×10^19, which exceeds the largest value of about 9.22×10^18.
    list.AddGroup("Account").Add("acccode", "1-2-1").Add("opendb", "60000000000000000").Add("opencr", "");
    list.AddGroup("Account").Add("acccode", "1-2-2").Add("opendb", "60000000000000000").Add("opencr", "");
    ASSERT_TRUE(Succeeded(Call("/UpdateOpeningBalances", balances)));

    const Params group{{"from", "3/1/2026"}, {"to", "3/31/2026"}, {"acccode", "1-2"}};
    EXPECT_EQ(Refusal("ReportAccountLedger", group), "The balance brought forward is too large to report.");
    // One of them alone still reports.
    const auto single = Report("ReportAccountLedger", {{"from", "3/1/2026"}, {"to", "3/31/2026"}, {"acccode", "1-2-1"}},
                               datasets::Ledger());
    ASSERT_FALSE(single.rows.empty());
    // "1-2-1" alone brings forward 6×10^18 cents plus JV-1's 200 less JV-2's 120, that is
    // 60000000000000080.
    EXPECT_EQ(AmountAt(single, 0, "debit"), "60000000000000080");
}

TEST(ChartOrder, ComparesCodesPositionByPositionAsNumbersOfAnyLength) {
    struct Case {
        const char* lower;
        const char* higher;
    };
    // Codes compare segment by segment as numbers of any length. A code that ends first sorts
    // before its longer continuation, and the empty code sorts first.
    const Case cases[] = {
        {"1", "2"},
        {"2", "10"},
        {"1-2", "1-10"},
        {"1-1-1", "1-2"},
        {"1", "1-1"},
        {"1-9", "2"},
        {"09", "10"},
        {"1-001", "1-2"},
        {"", "1"},
        {"999999999999999999", "1000000000000000000"},
        {"9223372036854775807", "9223372036854775808"},
        {"1-123456789012345678901234567890", "1-123456789012345678901234567891"},
        {"1-99999999999999999999999999999", "1-100000000000000000000000000000"},
        {"123456789012345678901234567890-5", "123456789012345678901234567890-5-1"},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(ops::report::ChartOrder(c.lower, c.higher)) << c.lower << " < " << c.higher;
        EXPECT_FALSE(ops::report::ChartOrder(c.higher, c.lower)) << c.higher << " > " << c.lower;
    }
    for (const char* same : {"1-2-3", "", "00-1", "123456789012345678901234567890"}) {
        // No code is lower than itself, as a strict ordering requires.
        EXPECT_FALSE(ops::report::ChartOrder(same, same)) << same;
    }
    // "01-2" and "1-02" are the same numbers segment by segment, so neither comes first.
    EXPECT_FALSE(ops::report::ChartOrder("01-2", "1-02")) << "leading zeros do not count";
    EXPECT_FALSE(ops::report::ChartOrder("1-02", "01-2"));
}

QUILLMARK_ON_EVERY_BACKEND(Reports);

}  // namespace
}  // namespace server_test
