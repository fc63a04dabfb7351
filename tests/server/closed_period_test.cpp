// Closing the books up to a day: what the service refuses afterwards, who may close and reopen,
// the audit entries, and what check finds when a closed period was changed behind the service.
#include "server/books/balances.hpp"
#include "server/ops/context.hpp"
#include "server/tools/check.hpp"
#include "server/tools/console_admin.hpp"
#include "tests/server/books_fixture.hpp"

namespace server_test {
namespace {

using books::ClosingChange;

class ClosedPeriod : public BooksTest {
protected:
    // "none" reopens everything.
    ClosingChange Close(const std::string& until, const std::string& user = "admin",
                        const std::string& password = test_support::TempServer::kAdminPassword) {
        // The day stays empty for "none", and ClosePeriod then gets nullopt; any other text is
        // parsed as a wire date and turned into its day key.
        std::optional<long long> day;
        if (until != "none") day = books::DayKey(wire::Date::ParseWire(until));
        // Goes straight to the console tool on the database, not through a service request, and
        // keeps only the kind of change from its result.
        return tools::ClosePeriod(Server().Database(), user, password, day, Server().Now()).change;
    }
    // Gives the refusal's message, or "(not refused)" when the close went through, so an EXPECT_EQ
    // against the expected message still shows a readable mismatch; other exceptions pass through
    // and fail the test.
    std::string CloseRefusal(const std::string& until, const std::string& user, const std::string& password) {
        try {
            Close(until, user, password);
        } catch (const ops::Refusal& refusal) {
            return refusal.what();
        }
        return "(not refused)";
    }
    // Sends one opening row as admin, with the given debit and an empty credit.
    pugi::xml_document SaveOpening(const std::string& code, const std::string& debit) {
        wire::XmlElement request("UpdateOpeningBalances");
        request.Add("sessionid", Admin());
        request.AddGroup("Accounts").AddGroup("Account").Add("acccode", code).Add("opendb", debit).Add("opencr", "");
        return Call("/UpdateOpeningBalances", request);
    }
    struct Entry {
        std::string user, action, subject, before, after;
        bool operator==(const Entry&) const = default;
    };
    // Reads the audit rows whose action ends in "-period" (close-period and reopen-period) in the
    // order they were written.
    std::vector<Entry> ClosingEntries() {
        store::Transaction tx(Server().Database(), store::Intent::Read);
        std::vector<Entry> entries;
        // soci binds into the fields of this one Entry, and each fetch overwrites them, so
        // push_back copies the current row before the next fetch.
        Entry e;
        soci::statement st = (tx.Sql().prepare << "SELECT user_name, action, subject, content_before, content_after"
                                                  " FROM audit_log WHERE action LIKE '%-period' ORDER BY id",
                              soci::into(e.user), soci::into(e.action), soci::into(e.subject), soci::into(e.before),
                              soci::into(e.after));
        st.execute();
        while (st.fetch()) entries.push_back(e);
        return entries;
    }
};

// DV-1 on 3/15 lies inside the days about to be closed, CV-1 on 4/1 lies after them, and the
// opening balance is set while everything is still open.
TEST_P(ClosedPeriod, EveryChangeThatTouchesTheClosedDaysIsRefusedNamingTheClosingDate) {
    Saved("dv", "3/15/2026", "Rent", {{"5", "", "100"}});
    Saved("cv", "4/1/2026", "Sale", {{"4", "", "40"}});
    ASSERT_TRUE(Succeeded(SaveOpening("1-1-2", "500")));
    ASSERT_EQ(Close("3/31/2026"), ClosingChange::Closed);

    // The common start of every refusal, naming the closing day.
    const std::string closed = "The books are closed up to and including 3/31/2026; ";
    struct Case {
        const char* what;
        pugi::xml_document reply;
        std::string error;
    };
    Case cases[] = {
        {"a new voucher on the closing day", Save("dv", "3/31/2026", "", {{"5", "", "1"}}),
         closed + "a voucher dated 3/31/2026 cannot be entered."},
        {"a new voucher long before", Save("jv", "1/1/2020", "", {{"5", "", "1", ""}, {"4", "", "", "1"}}),
         closed + "a voucher dated 1/1/2020 cannot be entered."},
        {"a change in place", Save("dv", "3/15/2026", "Rent", {{"5", "", "120"}}, "DV-1"),
         closed + "DV-1, dated 3/15/2026, cannot be changed."},
        {"a move out of the closed days", Save("dv", "4/2/2026", "Rent", {{"5", "", "100"}}, "DV-1"),
         closed + "DV-1, dated 3/15/2026, cannot be changed."},
        {"a move into the closed days", Save("cv", "3/31/2026", "Sale", {{"4", "", "40"}}, "CV-1"),
         closed + "CV-1 cannot be moved to 3/31/2026."},
        {"an opening balance", SaveOpening("1-1-2", "600"), closed + "the opening balances cannot be changed."},
    };
    // c.what is streamed so that a failure names the case.
    for (const auto& c : cases) EXPECT_EQ(Error(c.reply), c.error) << c.what;

    // The refused change in place left DV-1 at its old amount of 100.
    EXPECT_EQ(Fetch("dv", "DV-1"), (std::vector<FetchedLine>{{"5", "Expenses", "", "100.00", "0.00"}}));
    // After the closing day everything goes on as before, and an opening balance sent unchanged
    // (the window sends every row) is no change.
    EXPECT_EQ(Saved("dv", "4/1/2026", "Stamps", {{"5", "", "2"}}), "DV-2");
    // CV-1 moves from 4/1 to 4/9, both after the closing day, so the move is allowed.
    EXPECT_TRUE(Succeeded(Save("cv", "4/9/2026", "Sale", {{"4", "", "45"}}, "CV-1")));
    EXPECT_TRUE(Succeeded(SaveOpening("1-1-2", "500.00")));
    // Neither the refusals nor the later changes leave anything for check to report.
    EXPECT_EQ(tools::CheckBooks(Server().Database()), std::vector<std::string>{});
}

TEST_P(ClosedPeriod, ClosingNeedsTheOptionsRoleAndReopeningAnAdministratorEachAudited) {
    AddUser("clerk", {"MANAGE_OPTIONS", "NEW_DEBIT_VOUCHER"}, "clerk-password");
    AddUser("typist", {"NEW_DEBIT_VOUCHER"}, "typist-password");
    // The typist lacks MANAGE_OPTIONS, and the refusal names the user and the missing role.
    EXPECT_EQ(CloseRefusal("1/31/2026", "typist", "typist-password"),
              "typist may not close the books: that needs the role MANAGE_OPTIONS.");
    EXPECT_EQ(CloseRefusal("1/31/2026", "clerk", "wrong-password"), "Invalid user name or password.");
    EXPECT_EQ(CloseRefusal("1/31/2026", "nobody", "whatever"), "There is no user named \"nobody\".");

    // Closing later than the current day only moves the closing forward; closing on the same day
    // again is Unchanged.
    EXPECT_EQ(Close("1/31/2026", "clerk", "clerk-password"), ClosingChange::Closed);
    EXPECT_EQ(Close("2/28/2026", "clerk", "clerk-password"), ClosingChange::Closed);
    EXPECT_EQ(Close("2/28/2026", "clerk", "clerk-password"), ClosingChange::Unchanged);
    // Moving the day back from 2/28 to 1/31 is a reopening, which needs MANAGE_USERS even for a
    // user who may close.
    EXPECT_EQ(CloseRefusal("1/31/2026", "clerk", "clerk-password"),
              "Only an administrator may reopen closed books: clerk does not hold the role MANAGE_USERS.");
    // 2/10 still lies inside the closed days up to 2/28.
    EXPECT_FALSE(Succeeded(Save("dv", "2/10/2026", "", {{"5", "", "1"}})));

    // Run as the default admin, who may reopen; after this, 2/10 is open again.
    EXPECT_EQ(Close("1/31/2026"), ClosingChange::Reopened);
    EXPECT_EQ(Saved("dv", "2/10/2026", "", {{"5", "", "1"}}), "DV-1");
    EXPECT_EQ(Close("none"), ClosingChange::Reopened);
    EXPECT_EQ(Saved("dv", "1/10/2026", "", {{"5", "", "1"}}), "DV-2");
    // With nothing closed, the opening balances can be changed again.
    EXPECT_TRUE(Succeeded(SaveOpening("1-1-2", "700")));

    // There are five successful calls but only four entries: the Unchanged close wrote none.
    // Before and after hold the closing day, and are empty when nothing was closed.
    const std::vector<Entry> expected{
        {"clerk", "close-period", "closed period", "", "1/31/2026"},
        {"clerk", "close-period", "closed period", "1/31/2026", "2/28/2026"},
        {"admin", "reopen-period", "closed period", "2/28/2026", "1/31/2026"},
        {"admin", "reopen-period", "closed period", "1/31/2026", ""},
    };
    EXPECT_EQ(ClosingEntries(), expected);
}

TEST_P(ClosedPeriod, CheckNamesVouchersOfTheClosedDaysChangedAfterTheClosing) {
    Saved("dv", "3/10/2026", "Rent", {{"5", "", "100"}});
    Saved("dv", "3/12/2026", "Power", {{"5", "", "30"}});
    Saved("dv", "4/12/2026", "Water", {{"5", "", "10"}});
    ASSERT_EQ(Close("3/31/2026"), ClosingChange::Closed);
    // Right after closing, the books are sound.
    EXPECT_EQ(tools::CheckBooks(Server().Database()), std::vector<std::string>{});

    // A server that did not know the closing (an older program on the same books) changes one
    // voucher in place, moves one out of the closed days and one into them.
    long long until = 0, auditId = 0;
    {
        // Takes out the closing row, so the service sees open books, and keeps its day and audit
        // id so the very same row can be put back.
        store::Transaction tx(Server().Database(), store::Intent::Write);
        tx.Sql() << "SELECT until_day, audit_id FROM closed_period", soci::into(until), soci::into(auditId);
        tx.Sql() << "DELETE FROM closed_period";
        tx.Commit();
    }
    // DV-1 is changed in place, DV-2 is moved out (3/12 to 4/2) and DV-3 is moved in (4/12 to
    // 3/30), each one a change that a closed period would refuse.
    ASSERT_TRUE(Succeeded(Save("dv", "3/10/2026", "Rent", {{"5", "", "110"}}, "DV-1")));
    ASSERT_TRUE(Succeeded(Save("dv", "4/2/2026", "Power", {{"5", "", "30"}}, "DV-2")));
    ASSERT_TRUE(Succeeded(Save("dv", "3/30/2026", "Water", {{"5", "", "10"}}, "DV-3")));
    {
        // Restores the row with its original audit id, so check can tell which audit entries came
        // after the closing.
        store::Transaction tx(Server().Database(), store::Intent::Write);
        tx.Sql() << "INSERT INTO closed_period (id, until_day, audit_id) VALUES (1, :d, :a)", soci::use(until),
            soci::use(auditId);
        tx.Commit();
    }
    // The test expects the three changes to be the three audit entries right after the closing's
    // own: with a closing entry of 7, DV-1 would be named with 8, DV-2 with 9 and DV-3 with 10.
    const auto problem = [&](const std::string& voucher, int entry) {
        return "Voucher " + voucher + " was changed in the period closed up to 3/31/2026 after the closing (audit entry " +
               std::to_string(auditId + entry) + ").";
    };
    EXPECT_EQ(tools::CheckBooks(Server().Database()),
              (std::vector<std::string>{problem("DV-1", 1), problem("DV-2", 2), problem("DV-3", 3)}));
}

QUILLMARK_ON_EVERY_BACKEND(ClosedPeriod);

}  // namespace
}  // namespace server_test
