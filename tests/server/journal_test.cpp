// The server's tools: the exported journal read by ledger gives our trial balance's figures;
// check names each broken invariant; the audit trail refuses changes.
#include <cstdio>
#include <fstream>
#include <map>

#include "server/tools/check.hpp"
#include "server/tools/export_journal.hpp"
#include "tests/server/books_fixture.hpp"

namespace server_test {
namespace {

class Journal : public BooksTest {
protected:
    // Runs raw SQL in its own committed write transaction, outside the service, to break or repair
    // the books; when the database refuses the statement, soci_error propagates.
    void Exec(const std::string& statement) {
        store::Transaction tx(Server().Database(), store::Intent::Write);
        tx.Sql() << statement;
        tx.Commit();
    }
    std::vector<std::string> Problems() { return tools::CheckBooks(Server().Database()); }
    // Matches by substring, so an expected message only has to appear inside one of the problems.
    bool Mentions(const std::vector<std::string>& problems, const std::string& text) {
        for (const auto& p : problems) {
            if (p.find(text) != std::string::npos) return true;
        }
        return false;
    }
};

// Runs the ledger command on the file and reads "account|total" lines; splitting at the last '|'
// keeps any '|' inside an account name, and each total goes through wire::Amount, negatives
// allowed, into the same general form as net.ToGeneral(). If the pipe cannot be opened, the map
// comes back empty.
std::map<std::string, std::string> LedgerBalances(const std::string& file) {
    const std::string command = "ledger -f '" + file + "' bal --flat --no-total --format '%(account)|%(display_total)\\n'";
    std::map<std::string, std::string> balances;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return balances;
    char line[4096];
    while (std::fgets(line, sizeof line, pipe)) {
        std::string text(line);
        if (!text.empty() && text.back() == '\n') text.pop_back();
        const auto bar = text.rfind('|');
        if (bar == std::string::npos) continue;
        balances[text.substr(0, bar)] = wire::Amount::Parse(text.substr(bar + 1), {.allowNegative = true}).ToGeneral();
    }
    // A nonzero exit from ledger fails the test and names the command.
    EXPECT_EQ(::pclose(pipe), 0) << command;
    return balances;
}

TEST_P(Journal, LedgerReadsTheExportAndAgreesWithTheTrialBalance) {
    // Skipped when the ledger program is not installed.
    if (std::system("ledger --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "ledger is not installed";
    AddAccount("2", "Petty: cash  box");  // 1-1-3
    AddAccount("5", "Cedar");              // 1-2-1
    AddAccount("5", "Cedar");              // 1-2-2: the same name as its sibling
    AddAccount("9", "فروخت (retail)");      // 4-1
    wire::XmlElement balances("UpdateOpeningBalances");
    balances.Add("sessionid", Admin());
    balances.AddGroup("Accounts").AddGroup("Account").Add("acccode", "1-1-2").Add("opendb", "250.10").Add("opencr", "");
    ASSERT_TRUE(Succeeded(Call("/UpdateOpeningBalances", balances)));  // on purpose not balanced
    // The semicolon, the doubled space and the newline in the texts must all survive the export
    // and still be read back by ledger.
    Saved("cv", "3/1/2026", "Sale; paid  cash", {{"4-1", "first\nline", "99.99"}, {"1-2-1", "", "0.01"}});
    Saved("dv", "3/2/2026", "Float", {{"1-1-3", "", "50"}, {"5", "Tea", "12.35"}});
    Saved("jv", "3/3/2026", "Invoice", {{"1-2-2", "", "300", ""}, {"4-1", "", "", "300"}});
    Saved("jv", "3/4/2026", "Bank", {{"1-1-2", "", "120.5", ""}, {"1-2-2", "", "", "100"}, {"1-2-1", "", "", "20.5"}});
    // DV-1 now posts only to 2-1, so only its current lines may show up in the balances.
    ASSERT_TRUE(Succeeded(Save("dv", "3/5/2026", "Changed", {{"2-1", "", "10"}}, "DV-1")));

    // The account paths the test expects: colons and parentheses become '-', runs of spaces
    // collapse ("Petty: cash  box" becomes "Petty- cash box"), and a name that repeats a sibling's
    // gets its code added ("Cedar 1-2-2").
    const std::map<std::string, std::string> paths{
        {"1-1-1", "Assets:Cash and bank:Cash in hand"},
        {"1-1-2", "Assets:Cash and bank:Cash at bank"},
        {"1-1-3", "Assets:Cash and bank:Petty- cash box"},
        {"1-2-1", "Assets:Accounts receivable:Cedar"},
        {"1-2-2", "Assets:Accounts receivable:Cedar 1-2-2"},
        {"2-1", "Liabilities:Accounts payable"},
        {"3", "Capital"},
        {"4-1", "Income:فروخت -retail-"},
        {"5", "Expenses"},
    };
    // GetParam in the name keeps the backends' files apart.
    const auto file = std::filesystem::temp_directory_path() / ("quillmark-journal-" + GetParam() + ".ledger");
    {
        // The scope closes the stream, so the file is complete before ledger reads it.
        std::ofstream out(file);
        tools::ExportJournal(Server().Database(), out);
    }
    auto fromLedger = LedgerBalances(file.string());
    std::filesystem::remove(file);
    // The wide range takes in every voucher.
    const auto trial = Report("ReportTrialBalanceWithBalance", {{"from", "1/1/1900"}, {"to", "12/31/2100"}},
                              datasets::Balances());
    ASSERT_FALSE(trial.rows.empty());
    for (std::size_t r = 0; r < trial.rows.size(); ++r) {
        // Opening debit minus opening credit plus period debit minus period credit; for 1-2-2 that
        // is 300 - 100 = 200.
        const auto net = std::get<wire::Amount>(trial.At(r, "opendb")) - std::get<wire::Amount>(trial.At(r, "opencr")) +
                         std::get<wire::Amount>(trial.At(r, "cdebit")) - std::get<wire::Amount>(trial.At(r, "ccredit"));
        const std::string code = TextAt(trial, r, "acccode");
        ASSERT_TRUE(paths.count(code)) << code;
        // An account with a net of zero may be left out by ledger, so it is skipped unless ledger
        // listed it.
        if (net.IsZero() && !fromLedger.count(paths.at(code))) continue;
        EXPECT_EQ(fromLedger[paths.at(code)], net.ToGeneral()) << code;
        // Matched accounts are removed, so whatever is left comes only from the ledger side.
        fromLedger.erase(paths.at(code));
    }
    // Only the opening difference account is left, holding -250.1 against the unbalanced opening
    // debit of 250.10.
    EXPECT_EQ(fromLedger, (std::map<std::string, std::string>{{"Opening balance difference", "-250.1"}}));
}

TEST_P(Journal, CheckFindsSoundBooksSound) {
    Saved("dv", "3/1/2026", "", {{"5", "", "10"}});
    Saved("cv", "3/1/2026", "", {{"4", "", "20"}});
    Saved("jv", "3/2/2026", "", {{"5", "", "5", ""}, {"1-1-2", "", "", "5"}});
    // DV-1 is changed to an earlier date and gets two lines, so check must accept modified
    // vouchers too.
    ASSERT_TRUE(Succeeded(Save("dv", "2/1/2026", "Earlier", {{"5", "", "11"}, {"2-1", "", "1"}}, "DV-1")));
    const auto problems = Problems();
    // The message is streamed only on failure, so front() is read only when there is a problem.
    EXPECT_TRUE(problems.empty()) << problems.front();
}

TEST_P(Journal, CheckNamesEachBrokenInvariant) {
    Saved("dv", "3/1/2026", "", {{"5", "", "10"}});
    Saved("dv", "3/2/2026", "", {{"5", "", "4"}});
    // The account for the case that renames code 4-1.
    AddAccount("9", "Sales");
    struct Case {
        std::string breaks, repairs, message;
    };
    // The messages show amounts kept in hundredths: adding 1 to a debit of 10 gives 10.01, and a
    // total of 3 reads 0.03.
    const std::vector<Case> cases{
        {"UPDATE postings SET debit = debit + 1 WHERE voucher_id = 1 AND line_no = 1",
         "UPDATE postings SET debit = debit - 1 WHERE voucher_id = 1 AND line_no = 1",
         "Voucher DV-1 does not balance: debits 10.01, credits 10.00."},
        {"UPDATE balance_days SET cum_debit = cum_debit + 5 WHERE day = 20260302",
         "UPDATE balance_days SET cum_debit = cum_debit - 5 WHERE day = 20260302",
         "The daily totals of account 5 differ from its postings on 1 day(s), the first 20260302."},
        {"UPDATE vouchers SET total = 3 WHERE id = 2", "UPDATE vouchers SET total = 400 WHERE id = 2",
         "Voucher DV-2 records the total 0.03 but its debits are 4.00."},
        {"UPDATE vouchers SET number = 3, vno = 'DV-3' WHERE id = 2", "UPDATE vouchers SET number = 2, vno = 'DV-2' WHERE id = 2",
         "The debit voucher numbers have gaps: 2 vouchers numbered 1 to 3."},
        {"UPDATE counters SET value = 5 WHERE name = 'voucher_dv'", "UPDATE counters SET value = 2 WHERE name = 'voucher_dv'",
         "The debit voucher counter stands at 5 but the highest number is 2."},
        {"UPDATE accounts SET child_count = 3 WHERE code = '5'", "UPDATE accounts SET child_count = 0 WHERE code = '5'",
         "Account 5 counts 3 sub-accounts but has 0."},
        {"UPDATE accounts SET code = '4-7' WHERE code = '4-1'", "UPDATE accounts SET code = '4-1' WHERE code = '4-7'",
         "Account 4-7 should have the code 4-1."},
        {"UPDATE postings SET description = 'forged' WHERE voucher_id = 2 AND line_no = 1",
         "UPDATE postings SET description = '' WHERE voucher_id = 2 AND line_no = 1",
         "Voucher DV-2 differs from its latest audit entry."},
    };
    // The books must start sound, so that each message below comes from its own break.
    ASSERT_TRUE(Problems().empty());
    // Each break is repaired and the books are checked clean before the next case, so one case's
    // problem cannot stand in for another's.
    for (const auto& c : cases) {
        Exec(c.breaks);
        const auto problems = Problems();
        EXPECT_TRUE(Mentions(problems, c.message)) << c.breaks << "\n" << (problems.empty() ? "" : problems.front());
        Exec(c.repairs);
        EXPECT_TRUE(Problems().empty()) << c.repairs;
    }
}

TEST_P(Journal, TheAuditTrailCannotBeChangedOrDeleted) {
    Saved("dv", "3/1/2026", "", {{"5", "", "10"}});
    // The database itself refuses updates and deletes on the audit log, so Exec throws.
    EXPECT_THROW(Exec("UPDATE audit_log SET user_name = 'someone else'"), soci::soci_error);
    EXPECT_THROW(Exec("DELETE FROM audit_log"), soci::soci_error);
    store::Transaction tx(Server().Database(), store::Intent::Read);
    std::string who, after;
    // The entry for DV-1 is still the original one: written by admin, with the debit recorded as
    // 10.00.
    tx.Sql() << "SELECT user_name, content_after FROM audit_log WHERE subject = 'DV-1'", soci::into(who), soci::into(after);
    EXPECT_EQ(who, "admin");
    EXPECT_NE(after.find("<debit>10.00</debit>"), std::string::npos) << after;
}

QUILLMARK_ON_EVERY_BACKEND(Journal);

}  // namespace
}  // namespace server_test
