// Backups: a consistent copy of the books while the service serves; restore only of a listed
// name, after a safety backup, leaving users, sessions and the audit trail alone.
#include <fstream>
#include <thread>

#include <soci/sqlite3/soci-sqlite3.h>

#include "server/books/audit.hpp"

#include "server/tools/check.hpp"
#include "tests/server/books_fixture.hpp"

namespace server_test {
namespace {

class Backups : public BooksTest {
protected:
    std::string Backup() {
        // Each backup gets a name from the server; that name is what GetBackups lists and
        // RequestRestore accepts.
        const auto reply = Call("/RequestBackup", Request("RequestBackup", {{"sessionid", Admin()}}));
        EXPECT_TRUE(Succeeded(reply)) << Text(reply, "error");
        return Text(reply, "name");
    }
    std::vector<std::string> List() {
        const auto reply = Call("/GetBackups", Request("GetBackups", {{"sessionid", Admin()}}));
        EXPECT_EQ(Text(reply, "isSuccess"), "1");
        std::vector<std::string> names;
        for (auto b : reply.document_element().child("Backups").children("Backup")) {
            names.push_back(b.child("name").text().get());
            // Every listed date must say it is in UTC.
            EXPECT_NE(std::string(b.child("date").text().get()).find(" UTC"), std::string::npos);
        }
        return names;
    }
    pugi::xml_document Restore(const std::string& name) {
        return Call("/RequestRestore", Request("RequestRestore", {{"sessionid", Admin()}, {"restore", name}}));
    }
    long long Count(const std::string& query) {
        store::Transaction tx(Server().Database(), store::Intent::Read);
        long long n = 0;
        tx.Sql() << query, soci::into(n);
        return n;
    }
    std::string CompanyName() {
        return Text(Call("/GetOptions", Request("GetOptions", {{"sessionid", Admin()}})), "companyname");
    }
};

TEST_P(Backups, RestoreBringsTheBooksBackButNotUsersSessionsOrTheAuditTrail) {
    // DV-1 is the only voucher the first backup holds.
    Saved("dv", "1/5/2026", "Before", {{"5", "", "100"}});
    const std::string first = Backup();
    EXPECT_EQ(List(), (std::vector<std::string>{first}));

    // The voucher, the account, the options and the user added after the backup show what a
    // restore takes back and what it leaves alone.
    Saved("dv", "1/6/2026", "After", {{"5", "", "7"}});
    AddAccount("5", "Northwind");
    wire::XmlElement options("ModifyOptions");
    options.AddGroup("Options").Add("companyname", "Renamed").Add("acccash", "1-1-1").Add("acccashbank", "")
        .Add("accreceiveable", "").Add("accpayable", "");
    options.Add("sessionid", Admin());
    ASSERT_TRUE(Succeeded(Call("/ModifyOptions", options)));
    AddUser("later", {"NEW_DEBIT_VOUCHER"});

    const auto restored = Restore(first);
    ASSERT_TRUE(Succeeded(restored)) << Text(restored, "error");
    // The reply names the backup taken automatically just before the books were replaced.
    const std::string safety = Text(restored, "safetybackup");
    // The list holds the first backup and the safety backup.
    EXPECT_EQ(List().size(), 2u);

    EXPECT_EQ(Error(Call("/FetchVoucher", Request("FetchVoucher", {{"sessionid", Admin()}, {"voucherno", "DV-2"},
                                                                   {"vtype", "dv"}}))),
              "There is no debit voucher DV-2.");
    // The later account is gone, leaving 10 accounts; there are 11 after the safety restore below.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM accounts"), 10);
    EXPECT_EQ(CompanyName(), "");
    // Users are kept across a restore, so the user added after the backup can still log in.
    EXPECT_FALSE(Login("later", "password-123").empty());
    // The audit trail is not restored: both create entries remain, and the restore adds one entry
    // of its own.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM audit_log WHERE action = 'create'"), 2);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM audit_log WHERE action = 'restore'"), 1);
    EXPECT_TRUE(tools::CheckBooks(Server().Database()).empty());
    // Numbering goes on from the restored books, so DV-2 is issued again.
    EXPECT_EQ(Saved("dv", "1/7/2026", "Again", {{"5", "", "1"}}), "DV-2");

    // The safety backup holds the books as they were just before the restore.
    ASSERT_TRUE(Succeeded(Restore(safety)));
    EXPECT_EQ(Fetch("dv", "DV-2"), (std::vector<FetchedLine>{{"5", "Expenses", "", "7.00", "0.00"}}));
    EXPECT_EQ(CompanyName(), "Renamed");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM accounts"), 11);
    const auto problems = tools::CheckBooks(Server().Database());
    // The message is streamed only when the check fails, so front() is never called on an empty
    // list.
    EXPECT_TRUE(problems.empty()) << problems.front();
}

TEST_P(Backups, RestoreTakesOnlyANameTheListShows) {
    Saved("dv", "1/5/2026", "", {{"5", "", "100"}});
    const std::string name = Backup();
    // None of these is exactly a listed name: relative and absolute paths, the file name with its
    // extension, an unknown name, and a listed name with something added.
    for (const std::string& bad : std::vector<std::string>{"../x", "../" + name, name + ".sqlite", "books-20000101-000000", "/etc/passwd",
                                  name + "/..", " " + name}) {
        // Every refusal repeats the name as it was given.
        EXPECT_EQ(Error(Restore(bad)), "There is no backup named \"" + bad + "\".");
    }
    EXPECT_EQ(List(), (std::vector<std::string>{name}));
    EXPECT_EQ(Fetch("dv", "DV-1").size(), 1u);
}

// Backups taken while clients save vouchers each hold a state in which the books are whole.
TEST_P(Backups, BackupsTakenWhileServingAreConsistent) {
    // Taken once on the main thread and shared by all clients.
    const std::string session = Admin();
    std::vector<std::thread> clients;
    for (int c = 0; c < 4; ++c) {
        // c is captured by value so each thread keeps its own amount; everything else is captured
        // by reference and outlives the threads, which are joined below.
        clients.emplace_back([&, c] {
            for (int i = 0; i < 5; ++i) {
                // Each client saves five balanced journals, debiting 5 and crediting 1-1-2 by c +
                // 1.
                const auto request = VoucherRequest(session, "jv", "2/" + std::to_string(i + 1) + "/2026", "",
                                                    {{"5", "", std::to_string(c + 1), ""}, {"1-1-2", "", "", std::to_string(c + 1)}});
                EXPECT_TRUE(Succeeded(test_support::Call(Server().Port(), "/" + request.Name(), request.Serialize())));
            }
        });
    }
    std::vector<std::string> names;
    // The three backups are taken while the clients are still saving.
    for (int i = 0; i < 3; ++i) names.push_back(Backup());
    // All saving ends before any restore replaces the books.
    for (auto& client : clients) client.join();
    for (const auto& name : names) {
        ASSERT_TRUE(Succeeded(Restore(name))) << name;
        const auto problems = tools::CheckBooks(Server().Database());
        // A restore rolls the numbers back, so only the audit entries of later vouchers may remain.
        EXPECT_TRUE(problems.empty()) << name << ": " << problems.front();
    }
}

// A backup is checked, read only, before it replaces anything: a damaged one is refused and
// leaves the books, the list and the backup file as they were.
TEST_P(Backups, ABackupThatIsNotSoundIsRefusedBeforeAnythingChanges) {
    Saved("dv", "1/5/2026", "Kept", {{"5", "", "100"}});
    const std::string name = Backup();
    // A backup lives at backups/<name>.sqlite in the server folder.
    const auto file = Server().Folder() / "backups" / (name + ".sqlite");
    {
        // Opens the backup file directly and changes it outside the server; the block closes the
        // session before the restore reads the file.
        soci::session backup(*soci::factory_sqlite3(), "db=\"" + file.string() + "\"");
        // Only rows with generated = 0 are raised by one stored unit, which the refusal below
        // reports as DV-1's debits 100.01 against credits 100.00.
        backup << "UPDATE postings SET debit = debit + 1 WHERE generated = 0";
    }
    // Kept so that the check at the end can show the refused restore left the file untouched.
    const auto written = std::filesystem::last_write_time(file);
    // A voucher saved after the backup shows whether the live books were replaced.
    Saved("dv", "1/6/2026", "Later", {{"5", "", "7"}});
    // The message gives the first problem and the number of the others.
    EXPECT_EQ(Error(Restore(name)), "The backup \"" + name +
                                        "\" is not sound and was not restored: Voucher DV-1 does not balance: debits "
                                        "100.01, credits 100.00. (and 2 more problems)");
    EXPECT_EQ(List(), (std::vector<std::string>{name}));
    EXPECT_EQ(Fetch("dv", "DV-2").size(), 1u);
    EXPECT_EQ(std::filesystem::last_write_time(file), written);

    // Not a database at all, under a name the list shows.
    const std::string garbage = "books-20260101-000000";
    // The name follows the backup naming, so the server accepts it as listed, but the file is
    // plain text.
    std::ofstream(Server().Folder() / "backups" / (garbage + ".sqlite")) << "not a database";
    const auto refused = Error(Restore(garbage));
    EXPECT_TRUE(refused.starts_with("The backup \"" + garbage + "\" was not restored: it cannot be read")) << refused;
    // Both vouchers are still there, so the live books were kept.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM vouchers"), 2);
}

// After a restore the voucher numbers the backup had not reached are issued again; the audit
// trail tells the two apart by the generation of the books, and the restore's entry says where
// in the trail the backup was taken.
TEST_P(Backups, NumbersIssuedAgainAfterARestoreStayUnambiguousInTheAuditTrail) {
    Saved("dv", "1/5/2026", "First", {{"5", "", "100"}});
    const std::string name = Backup();
    Saved("dv", "1/6/2026", "Lost by the restore", {{"5", "", "7"}});
    const auto restored = Restore(name);
    ASSERT_TRUE(Succeeded(restored)) << Text(restored, "error");
    EXPECT_TRUE(Text(restored, "safetybackup").ends_with("-before-restore"));
    // The voucher lost by the restore had DV-2, and the number is issued again.
    EXPECT_EQ(Saved("dv", "1/7/2026", "Issued again", {{"5", "", "3"}}), "DV-2");

    store::Transaction tx(Server().Database(), store::Intent::Read);
    // The size caps how many rows one fetch reads; soci shrinks the vector to the rows actually
    // read.
    std::vector<long long> generations(4);
    tx.Sql() << "SELECT generation FROM audit_log WHERE subject = 'DV-2' AND action = 'create' ORDER BY id",
        soci::into(generations);
    // The lost DV-2 was created in generation 0, the reissued one in generation 1.
    EXPECT_EQ(generations, (std::vector<long long>{0, 1}));
    std::string after;
    long long restoreGeneration = 0;
    tx.Sql() << "SELECT content_after, generation FROM audit_log WHERE action = 'restore'", soci::into(after),
        soci::into(restoreGeneration);
    // The restore entry names the backup and the last audit entry and generation the backup held.
    EXPECT_EQ(after, "books of the backup " + name + ", taken after audit entry 1 (generation 0)");
    // The restore entry itself already belongs to the new generation.
    EXPECT_EQ(restoreGeneration, 1);
    // Ends the read transaction before CheckBooks reads the database on its own.
    tx.Commit();
    const auto problems = tools::CheckBooks(Server().Database());
    EXPECT_TRUE(problems.empty()) << problems.front();
}

TEST_P(Backups, AVoucherCreatedTwiceInOneGenerationIsReported) {
    Saved("dv", "1/5/2026", "", {{"5", "", "1"}});
    {
        store::Transaction tx(Server().Database(), store::Intent::Write);
        // Writes a second create entry for DV-1 into generation 0, as if the number had been
        // issued twice without a restore in between.
        books::AppendAudit(tx, {1, "admin"}, 0, "create", "DV-1", "", "a second voucher DV-1");
        tx.Commit();
    }
    const auto problems = tools::CheckBooks(Server().Database());
    ASSERT_FALSE(problems.empty());
    // The report names the voucher, the count and the generation.
    EXPECT_EQ(problems.front(), "The audit trail records the creation of DV-1 2 times in generation 0 of the books.");
}

QUILLMARK_ON_EVERY_BACKEND(Backups);

}  // namespace
}  // namespace server_test
