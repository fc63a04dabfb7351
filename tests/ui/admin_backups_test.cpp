// The backup and restore windows, and the main window's System commands that open the
// administration windows, against a real quillmark-server over HTTPS.
#include <QRegularExpression>

#include "tests/ui/admin_test_support.hpp"
#include "ui/admin/Backupformf.hpp"
#include "ui/admin/Restoreformf.hpp"
#include "ui/main/Mainformf.hpp"

namespace {

using test_support::Click;
using test_support::Entries;
using test_support::Trigger;

// Runs against a real server as the administrator, adding requests of its own through the shared
// admin support.
class BackupWindowsTest : public test_support::AdminBooksTest {
protected:
    // Books a one-line debit voucher on account 5 through the admin session; the ASSERT returns
    // only from this helper, but the test still records the failure.
    void BookDebitVoucher(const std::string& description, const std::string& amount) {
        const auto reply = AsAdmin("CreateDebitVoucher", "<date>1/5/2026</date><description>" + description +
                                                             "</description><details><detail><acccode>5</acccode>"
                                                             "<description></description><amount>" + amount +
                                                             "</amount></detail></details>");
        ASSERT_TRUE(Succeeded(reply)) << reply.document_element().child_value("error");
    }
    // The descriptions of the debit vouchers the books hold.
    QStringList DebitVouchers() {
        // The wide date range and the "dv" type select every debit voucher that the books hold.
        const auto reply = Service(session_, "SearchVouchers", "SearchVoucher",
                                   "<datefrom>1/1/1900</datefrom><dateto>12/31/2999</dateto>"
                                   "<amountoption>=</amountoption><vtype>dv</vtype>");
        QStringList descriptions;
        for (auto row : wire::ListItems(reply.document_element(), "Vouchers", "Voucher")) {
            descriptions << QString::fromUtf8(row.child_value("description"));
        }
        return descriptions;
    }
};

TEST_F(BackupWindowsTest, ABackupIsListedAndItsRestoreBringsTheBooksBack) {
    BookDebitVoucher("Before", "100");
    {
        ui::TForm10 backup(context_, nullptr);
        EXPECT_EQ(backup.windowTitle(), "Backup");
        EXPECT_EQ(backup.Bar()->value(), 0);
        // BitBtn2 starts the backup; a backup that succeeds closes the window as accepted.
        Click(backup, "BitBtn2");
        EXPECT_TRUE(dialogs_.shown.empty()) << dialogs_.Texts().join("|").toStdString();
        EXPECT_EQ(backup.result(), QDialog::Accepted);
    }
    BookDebitVoucher("After", "7");
    // The second voucher is booked after the backup, so a restore must remove it.
    ASSERT_EQ(DebitVouchers(), (QStringList{"Before", "After"}));

    ui::TForm11 restore(context_, nullptr);
    EXPECT_EQ(restore.windowTitle(), "Restore");
    const QStringList listed = Entries(*restore.List());
    ASSERT_EQ(listed.size(), 1) << listed.join(",").toStdString();
    // Each entry reads as the backup's name, a bar, then its date and time in UTC.
    EXPECT_TRUE(QRegularExpression(R"(^books-\d{8}-\d{6}\|\d{1,2}/\d{1,2}/\d{4} \d\d:\d\d:\d\d UTC$)")
                    .match(listed[0])
                    .hasMatch())
        << listed[0].toStdString();
    // The list opens with no entry selected.
    EXPECT_TRUE(restore.List()->selectedItems().isEmpty());

    // Nothing selected: the window says so and the books stay.
    Click(restore, "BitBtn1");
    EXPECT_EQ(dialogs_.Texts(), QStringList{"Please select a backup to restore"});
    EXPECT_EQ(dialogs_.shown[0].icon, ui::MessageIcon::None);
    EXPECT_EQ(DebitVouchers(), (QStringList{"Before", "After"}));

    dialogs_.Clear();
    // Restoring the one backup leaves only the voucher that was booked before it.
    restore.List()->item(0)->setSelected(true);
    Click(restore, "BitBtn1");
    EXPECT_TRUE(dialogs_.shown.empty()) << dialogs_.Texts().join("|").toStdString();
    EXPECT_EQ(restore.result(), QDialog::Accepted);
    EXPECT_EQ(DebitVouchers(), QStringList{"Before"});

    // The books as they were before the restore were kept as a backup of their own.
    ui::TForm11 again(context_, nullptr);
    // The new entry is listed after the backup that was restored, which keeps its place at row 0.
    EXPECT_EQ(again.List()->count(), 2);
    EXPECT_EQ(again.List()->item(0)->text(), restore.List()->item(0)->text());
}

TEST_F(BackupWindowsTest, CancelClosesWithoutAnyCall) {
    ui::TForm10 backup(context_, nullptr);
    // BitBtn1 cancels the backup window and BitBtn2 cancels the restore window; neither one calls
    // the server.
    Click(backup, "BitBtn1");
    EXPECT_EQ(backup.result(), QDialog::Rejected);
    ui::TForm11 restore(context_, nullptr);
    EXPECT_EQ(restore.List()->count(), 0);
    Click(restore, "BitBtn2");
    EXPECT_EQ(restore.result(), QDialog::Rejected);
    ui::TForm11 afterwards(context_, nullptr);
    EXPECT_EQ(afterwards.List()->count(), 0);  // no backup was made
    EXPECT_TRUE(dialogs_.shown.empty()) << dialogs_.Texts().join("|").toStdString();
}

TEST_F(BackupWindowsTest, TheSystemCommandsOpenTheAdministrationWindowsBehindTheirRoles) {
    ui::TForm2 main(context_);
    for (const char* role : {"MANAGE_USERS", "BACKUP_DATABASE", "RESTORE_DATABASE"}) data_.AddRole(role);
    QStringList usersShown;
    onModal_ = [&](QDialog& dialog) {
        if (dialog.objectName() == "TForm7") usersShown = test_support::Rows(*dialog.findChild<QTreeWidget*>("userslist"));
        return int(QDialog::Rejected);
    };
    Trigger(main, "UsersManagement1");
    Trigger(main, "ToolButton2");  // the tool bar's "Users management"
    Trigger(main, "Backup1");
    Trigger(main, "Restore1");
    // The menu command and the tool button each open the users window; Backup1 and Restore1 open
    // their own windows.
    EXPECT_EQ(modalWindows_, (QStringList{"TForm7", "TForm7", "TForm10", "TForm11"}));
    EXPECT_EQ(usersShown, QStringList{"admin|Administrator|1|Holds every role"});
    EXPECT_TRUE(dialogs_.shown.empty()) << dialogs_.Texts().join("|").toStdString();

    // With only MANAGE_OPTIONS left, Backup1 is refused before any window opens, so the count
    // stays at four.
    data_.ClearRoles();
    data_.AddRole("MANAGE_OPTIONS");
    Trigger(main, "Backup1");
    EXPECT_EQ(dialogs_.Texts(), QStringList{"Access Denied."});
    EXPECT_EQ(modalWindows_.size(), 4);
}

}  // namespace
