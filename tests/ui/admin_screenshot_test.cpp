// Pictures of the administration windows as the offscreen platform draws them, over real books,
// and a check that no window is squeezed below what its contents need.
#include <QDir>
#include <QTest>

#include "tests/ui/admin_test_support.hpp"
#include "ui/admin/Backupformf.hpp"
#include "ui/admin/Restoreformf.hpp"
#include "ui/admin/Securitymanagementformf.hpp"
#include "ui/admin/Usersformf.hpp"

namespace {

// Builds the folder path for pictures. mkpath creates it with any missing parents, so the save in
// Picture has somewhere to write, but its result is not checked.
QString ScreenshotDir() {
    // The QUILLMARK_SCREENSHOT_DIR environment variable wins; without it, pictures land in the
    // process's working directory.
    const QString dir = qEnvironmentVariable("QUILLMARK_SCREENSHOT_DIR", QDir::currentPath());
    QDir().mkpath(dir);
    return dir;
}

class AdminPicturesTest : public test_support::AdminBooksTest {
protected:
    // Waits for the platform to expose the window so grab has drawn pixels. A window smaller than
    // its minimum size hint in either direction fails with the file name, and an unsaved picture
    // stops the test.
    void Picture(QWidget& window, const char* file) {
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        const QSize needed = window.minimumSizeHint();
        EXPECT_GE(window.width(), needed.width()) << file;
        EXPECT_GE(window.height(), needed.height()) << file;
        ASSERT_TRUE(window.grab().toImage().save(QDir(ScreenshotDir()).filePath(QString::fromLatin1(file))));
    }
};

TEST_F(AdminPicturesTest, AdministrationWindowsDrawCompletely) {
    // The disabled second user gives the users list a row at index 1 to select, drawn with the
    // disabled state icon.
    AsAdmin("CreateUser", "<username>clerk</username><fullname>Clerk of the Counting House</fullname>"
                          "<description>Front desk</description><password>password-123</password>"
                          "<isenabled>0</isenabled>");
    // Two backups give the restore window rows to list; row 0 is selected below.
    AsAdmin("RequestBackup");
    AsAdmin("RequestBackup");

    ui::TForm7 users(context_, nullptr);
    users.List()->setCurrentItem(users.List()->topLevelItem(1));
    Picture(users, "users-window.png");
    // Switches the same window to its change page for the selected user, so the second picture
    // shows that page.
    users.ToolButton3Click();
    Picture(users, "users-window-change.png");

    ui::TForm8 roles(context_, nullptr, "1");
    roles.SetListHeader(QStringLiteral("Roles"));
    roles.List()->setCurrentRow(1);
    Picture(roles, "user-roles-window.png");

    ui::TForm10 backup(context_, nullptr);
    Picture(backup, "backup-window.png");

    ui::TForm11 restore(context_, nullptr);
    restore.List()->setCurrentRow(0);
    Picture(restore, "restore-window.png");
    // Any message box raised while the windows were built or drawn fails the test, with every
    // box's text joined by "|".
    EXPECT_TRUE(dialogs_.shown.empty()) << dialogs_.Texts().join("|").toStdString();
}

}  // namespace
