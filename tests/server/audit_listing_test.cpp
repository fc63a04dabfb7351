// Listing the audit trail: the filters, the text and CSV forms, and reading the books of a server
// that goes on serving.
#include <ctime>
#include <sstream>

#include "server/store/read_only.hpp"
#include "server/tools/audit_list.hpp"
#include "tests/server/books_fixture.hpp"

// Filters are written with designated initializers that leave the other criteria empty on purpose.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace server_test {
namespace {

// Seconds in one day: 24 * 3600 = 86400.
constexpr std::int64_t kDay = 24 * 3600;

// RFC 4180: fields separated by commas, quoted when they hold commas, quotes or line breaks.
std::vector<std::vector<std::string>> ParseCsv(const std::string& text) {
    // Starts with one row of one empty field, so the first character always has a field to go
    // into.
    std::vector<std::vector<std::string>> rows(1, std::vector<std::string>(1));
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Taken afresh on each pass because emplace_back on the rows or fields may move the
        // strings this would refer to.
        auto& field = rows.back().back();
        if (quoted) {
            // Inside quotes a doubled quote stands for one quote: "a""b" reads as a"b, and the
            // extra index step skips the second quote.
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            rows.back().emplace_back();
        } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            ++i;
            rows.emplace_back(1);
        } else {
            field += c;
        }
    }
    // Text that ends in CRLF leaves a last row holding one empty field; it is dropped so that the
    // row count equals the number of records.
    if (rows.back() == std::vector<std::string>(1)) rows.pop_back();
    return rows;
}

class AuditListing : public BooksTest {
protected:
    // Three days of changes by two users:
    //   day 0, admin: DV-1 (expenses), JV-1 (receivable / income)
    //   day 1, anna:  DV-1 changed (a line on payable added), CV-1 (income)
    //   day 3, admin: JV-1 changed
    void MakeHistory() {
        // anna gets only the two voucher roles she needs for the changes made on day 1.
        AddUser("anna", {"NEW_DEBIT_VOUCHER", "NEW_CREDIT_VOUCHER"}, "anna-password");
        // Taken from the server's own clock after the user is added, so Day(0) is the server day
        // on which the voucher history starts.
        start_ = Server().Now();
        // The comma, the quotes and the line break give the text and CSV quoting something to
        // escape.
        Saved("dv", "1/5/2026", "Rent, \"January\"", {{"5", "Office\nrent", "100"}});
        // Journal lines are {code, description, debit, credit}; receivable 1-2 is debited 50
        // against income 4.
        Saved("jv", "1/6/2026", "Invoice", {{"1-2", "", "50", ""}, {"4", "", "", "50"}});
        // Moves the server's clock, not the wall clock, so anna's changes fall on Day(1).
        Server().AdvanceClock(kDay);
        anna_ = Login("anna", "anna-password");
        // The modification keeps the account 5 line and adds account 2-1, which appears only in
        // the after state.
        Call("/ModifyDebitVoucher", VoucherRequest(anna_, "dv", "1/7/2026", "Rent", {{"5", "", "100"}, {"2-1", "", "20"}},
                                                   "DV-1"));
        Call("/CreateCreditVoucher", VoucherRequest(anna_, "cv", "1/7/2026", "Sale", {{"4", "", "75"}}));
        // Two more days land the JV-1 change on Day(3), which leaves Day(2) empty.
        Server().AdvanceClock(2 * kDay);
        admin_.clear();  // the earlier session has expired meanwhile
        ASSERT_TRUE(Succeeded(Save("jv", "1/6/2026", "Invoice", {{"1-2", "", "60", ""}, {"4", "", "", "60"}}, "JV-1")));
    }
    // The UTC day `days` after the history began.
    wire::Date Day(int days) const {
        // start_ is in seconds, so Day(1) is start_ + 86400. gmtime_r gives UTC parts, matching
        // the utc flag that List sets.
        const std::time_t t = static_cast<std::time_t>(start_ + days * kDay);
        std::tm parts{};
        gmtime_r(&t, &parts);
        // tm_year counts from 1900 and tm_mon from 0, so both are shifted to calendar values.
        return wire::Date::FromYmd(parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday);
    }
    std::string List(tools::AuditFilter filter, tools::AuditFormat format = tools::AuditFormat::Text) {
        // Forced on so that day filters built with Day() and the printed times are read in UTC,
        // whatever the host's zone.
        filter.utc = true;
        // Each call opens its own read-only snapshot of the server's books, so it sees everything
        // committed before this line.
        store::ReadOnlySnapshot books(Server().Target(), 2);
        std::ostringstream out;
        tools::ListAudit(books.Sql(), filter, format, out);
        return out.str();
    }
    // "operation subject user" of each voucher entry listed; entries about users are not part of
    // the history made here.
    std::vector<std::string> Listed(const tools::AuditFilter& filter) {
        std::vector<std::string> listed;
        // Column indexes follow the CSV header: 2 is the user, 3 the operation, 4 the subject; row
        // 0 is the header and is skipped.
        const auto rows = ParseCsv(List(filter, tools::AuditFormat::Csv));
        for (std::size_t i = 1; i < rows.size(); ++i) {
            // The first three characters pick out voucher numbers; subjects such as "user anna"
            // from AddUser are dropped.
            const std::string kind = rows[i][4].substr(0, 3);
            if (kind != "DV-" && kind != "CV-" && kind != "JV-") continue;
            listed.push_back(rows[i][3] + " " + rows[i][4] + " " + rows[i][2]);
        }
        return listed;
    }
    long long EntryId(const std::string& action, const std::string& subject) {
        store::Transaction tx(Server().Database(), store::Intent::Read);
        long long id = 0;
        // MIN picks the earliest entry when an action and subject pair occurs more than once.
        tx.Sql() << "SELECT MIN(id) FROM audit_log WHERE action = :a AND subject = :s", soci::use(action),
            soci::use(subject), soci::into(id);
        return id;
    }
    std::size_t Entries() {
        store::Transaction tx(Server().Database(), store::Intent::Read);
        long long count = 0;
        // Counts every entry, including the user and role entries, which is what an unfiltered
        // listing returns.
        tx.Sql() << "SELECT COUNT(*) FROM audit_log", soci::into(count);
        return static_cast<std::size_t>(count);
    }

    std::int64_t start_ = 0;
    std::string anna_;
};

TEST_P(AuditListing, FiltersByVoucherAccountUserAndDayAndAllTogether) {
    MakeHistory();
    using V = std::vector<std::string>;
    // One row of the table: a label shown on failure, the filter, and the expected "operation
    // subject user" strings in listing order.
    struct Case {
        const char* what;
        tools::AuditFilter filter;
        V listed;
    };
    // The cases for accounts show that a voucher matches when any line, before or after a change,
    // is on the account or one of its sub-accounts. The debit and credit vouchers also match cash
    // account 1-1-1 without naming it in their lines. A day filter takes whole UTC days and
    // includes both ends.
    const Case cases[] = {
        {"everything", {},
         V{"create DV-1 admin", "create JV-1 admin", "modify DV-1 anna", "create CV-1 anna", "modify JV-1 admin"}},
        {"one voucher, any case", {.voucher = "dv-1"}, V{"create DV-1 admin", "modify DV-1 anna"}},
        {"an account named only after a change", {.account = "2-1"}, V{"modify DV-1 anna"}},
        {"a parent account takes in its sub-accounts", {.account = "2"}, V{"modify DV-1 anna"}},
        {"an account before and after", {.account = "1-2"}, V{"create JV-1 admin", "modify JV-1 admin"}},
        {"cash in hand: every cash voucher posts to it", {.account = "1-1-1"},
         V{"create DV-1 admin", "modify DV-1 anna", "create CV-1 anna"}},
        {"cash in hand's parent", {.account = "1"},
         V{"create DV-1 admin", "create JV-1 admin", "modify DV-1 anna", "create CV-1 anna", "modify JV-1 admin"}},
        {"a code that is only a prefix is no parent", {.account = "1-1-11"}, V{}},
        {"a user", {.user = "anna"}, V{"modify DV-1 anna", "create CV-1 anna"}},
        {"one day", {.from = Day(1), .to = Day(1)}, V{"modify DV-1 anna", "create CV-1 anna"}},
        {"from a day on", {.from = Day(2)}, V{"modify JV-1 admin"}},
        {"up to a day", {.to = Day(0)}, V{"create DV-1 admin", "create JV-1 admin"}},
        {"all together", {.voucher = "JV-1", .account = "4", .user = "admin", .from = Day(3), .to = Day(3)},
         V{"modify JV-1 admin"}},
        {"nothing matches", {.voucher = "CV-1", .user = "admin"}, V{}},
    };
    // The label is streamed only when the check fails, so a failing case can be told from the
    // others.
    for (const auto& c : cases) EXPECT_EQ(Listed(c.filter), c.listed) << c.what;
}

TEST_P(AuditListing, TextSaysWhoWhenWhatAndTheValuesBeforeAndAfter) {
    MakeHistory();
    // The two DV-1 entries give six lines: a header, a before line and an after line for each.
    const std::string text = List({.voucher = "DV-1"});
    std::istringstream lines(text);
    std::vector<std::string> got;
    for (std::string line; std::getline(lines, line);) got.push_back(line);
    ASSERT_EQ(got.size(), 6u) << text;
    // Builds the header time the same way Day() builds dates, in the text form: a space between
    // date and time and a +00:00 suffix.
    const auto when = [&](int day) {
        const std::time_t t = static_cast<std::time_t>(start_ + day * kDay);
        std::tm parts{};
        gmtime_r(&t, &parts);
        char buffer[32];
        std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S +00:00", &parts);
        return std::string(buffer);
    };
    // The header is "#id", time, user, operation and subject, separated by two spaces each.
    EXPECT_EQ(got[0], "#" + std::to_string(EntryId("create", "DV-1")) + "  " + when(0) + "  admin  create  DV-1");
    // A create has no prior state, so before prints "(none)".
    EXPECT_EQ(got[1], "    before: (none)");
    // The expected text shows a voucher description with a comma or quote printed in quotes with
    // backslash escapes, the line break as \n, an empty line description as "", and amounts to two
    // decimals.
    EXPECT_EQ(got[2], "    after:  voucherno=DV-1; date=1/5/2026; description=\"Rent, \\\"January\\\"\"; "
                      "Line: acccode=5, description=\"Office\\nrent\", debit=100.00, credit=0.00");
    EXPECT_EQ(got[3], "#" + std::to_string(EntryId("modify", "DV-1")) + "  " + when(1) + "  anna  modify  DV-1");
    EXPECT_EQ(got[4], "    before: voucherno=DV-1; date=1/5/2026; description=\"Rent, \\\"January\\\"\"; "
                      "Line: acccode=5, description=\"Office\\nrent\", debit=100.00, credit=0.00");
    // After the change the bare description Rent needs no quotes, and the added 2-1 line follows
    // the kept one.
    EXPECT_EQ(got[5], "    after:  voucherno=DV-1; date=1/7/2026; description=Rent; "
                      "Line: acccode=5, description=\"\", debit=100.00, credit=0.00; "
                      "Line: acccode=2-1, description=\"\", debit=20.00, credit=0.00");
}

TEST_P(AuditListing, CsvReadsBackAsTheEntriesWithTheirStoredValues) {
    MakeHistory();
    const std::string csv = List({}, tools::AuditFormat::Csv);
    const auto rows = ParseCsv(csv);
    // With no filter there is one row per entry plus the header row.
    ASSERT_EQ(rows.size(), Entries() + 1) << csv;
    EXPECT_EQ(rows[0], (std::vector<std::string>{"id", "time", "user", "operation", "subject", "before", "after"}));
    store::Transaction tx(Server().Database(), store::Intent::Read);
    for (std::size_t i = 1; i < rows.size(); ++i) {
        ASSERT_EQ(rows[i].size(), 7u) << i;
        std::string user, action, subject, before, after;
        long long at = 0;
        const long long id = std::stoll(rows[i][0]);
        // Each CSV row is checked against its stored entry, found by the id in column 0.
        tx.Sql() << "SELECT at, user_name, action, subject, content_before, content_after FROM audit_log WHERE id = :id",
            soci::use(id), soci::into(at), soci::into(user), soci::into(action), soci::into(subject), soci::into(before),
            soci::into(after);
        ASSERT_TRUE(tx.Sql().got_data()) << id;
        char stamp[32];
        const std::time_t t = static_cast<std::time_t>(at);
        std::tm parts{};
        gmtime_r(&t, &parts);
        // The CSV time uses the ISO form with a T and no space, unlike the text listing.
        std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S+00:00", &parts);
        // Only the id is taken from the row itself; every other column must equal the stored
        // value, with before and after put through ReadableContent.
        EXPECT_EQ(rows[i], (std::vector<std::string>{rows[i][0], stamp, user, action, subject,
                                                     tools::ReadableContent(before), tools::ReadableContent(after)}));
    }
    // The quotes and the comma of the first description survive both quotings.
    const auto first = static_cast<std::size_t>(EntryId("create", "DV-1")) - std::stoll(rows[1][0]) + 1;
    // ParseCsv has undone the CSV's doubled quotes, leaving the backslash escapes of the readable
    // form.
    EXPECT_NE(rows[first][6].find("description=\"Rent, \\\"January\\\"\""), std::string::npos) << rows[first][6];
}

TEST_P(AuditListing, ReadsTheBooksOfARunningServerWhichGoesOnWriting) {
    MakeHistory();
    // The snapshot is opened before the later save and kept open across it.
    store::ReadOnlySnapshot books(Server().Target(), 2);
    std::ostringstream first;
    // ListAudit returns how many entries it wrote; with no filter that equals the total count.
    const auto listed = tools::ListAudit(books.Sql(), {}, tools::AuditFormat::Csv, first);
    EXPECT_EQ(listed, Entries());
    // The server saves while the listing's view is open, and the view stays as it was.
    EXPECT_EQ(Saved("dv", "2/1/2026", "Later", {{"5", "", "1"}}), "DV-2");
    std::ostringstream again;
    // The same snapshot gives the same count and the same bytes, so the save made in between is
    // not visible through it.
    EXPECT_EQ(tools::ListAudit(books.Sql(), {}, tools::AuditFormat::Csv, again), listed);
    EXPECT_EQ(again.str(), first.str());
    // A fresh List opens a new snapshot, which does see the new voucher.
    EXPECT_NE(List({.voucher = "DV-2"}).find("create  DV-2"), std::string::npos);
    // The listing's connection cannot change anything.
    EXPECT_THROW(books.Sql() << "UPDATE options SET value = 'x' WHERE name = 'companyname'", soci::soci_error);
}

TEST(AuditContent, ReadableContentKeepsPlainTextOnOneLine) {
    // Per these cases, plain text passes through with only newlines and tabs escaped. XML is
    // flattened into name=value pairs, with groups written as "Name: " followed by their fields.
    // Text that does not parse as XML comes back unchanged.
    EXPECT_EQ(tools::ReadableContent(""), "");
    EXPECT_EQ(tools::ReadableContent("books of the backup b1"), "books of the backup b1");
    EXPECT_EQ(tools::ReadableContent("two\nlines\tand a tab"), "two\\nlines\\tand a tab");
    // The Roles wrapper holds only groups and is not printed; its Role child is.
    EXPECT_EQ(tools::ReadableContent("<User><name>anna</name><Roles><Role><id>3</id></Role></Roles></User>"),
              "name=anna; Role: id=3");
    // The entity is decoded, and the value with spaces and an ampersand is quoted; the fields
    // inside the group are joined by commas.
    EXPECT_EQ(tools::ReadableContent("<Options><company>A &amp; B</company><Limits><low>1</low><high>9</high>"
                                     "</Limits></Options>"),
              "company=\"A & B\"; Limits: low=1, high=9");
    EXPECT_EQ(tools::ReadableContent("<broken"), "<broken");
}

// Instantiates the TEST_P cases above; without it none of them run.
QUILLMARK_ON_EVERY_BACKEND(AuditListing);

}  // namespace
}  // namespace server_test
