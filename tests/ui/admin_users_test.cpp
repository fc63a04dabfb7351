// The users window and the user roles window against a real quillmark-server over HTTPS.
#include <QApplication>
#include <QGroupBox>
#include <QMenu>
#include <QTest>

#include "tests/ui/admin_test_support.hpp"
#include "ui/admin/Securitymanagementformf.hpp"
#include "ui/admin/Usersformf.hpp"
#include "ui/common/Artwork.hpp"

namespace {

using test_support::Choose;
using test_support::Click;
using test_support::Entries;
using test_support::Find;
using test_support::RowOf;
using test_support::Rows;
using test_support::Text;
using test_support::Trigger;
using test_support::Type;

// Each test gets its own fixture, so its own TempServer and admin session. The window is built
// only by Open, so users added before it appear in its first load.
class UsersWindowTest : public test_support::AdminBooksTest {
protected:
    // A user made straight through the service; returns its id.
    std::string AddUser(const std::string& name, const std::string& fullName, const std::string& description,
                        bool enabled, const std::string& password = "password-123") {
        // The id comes from the reply's userid child; pugixml gives an empty string when that
        // child is absent.
        const auto reply = AsAdmin("CreateUser", "<username>" + name + "</username><fullname>" + fullName +
                                                     "</fullname><description>" + description +
                                                     "</description><password>" + password +
                                                     "</password><isenabled>" + (enabled ? "1" : "0") +
                                                     "</isenabled>");
        // A refusal is reported with the service's error text, but the helper goes on and then
        // returns an empty id.
        EXPECT_TRUE(Succeeded(reply)) << reply.document_element().child_value("error");
        return reply.document_element().child_value("userid");
    }
    // The names of the roles the service says the user holds.
    QStringList HeldRoles(const std::string& userId) {
        // The path is GetUserRoles but the request's root element is GetRoles, which is why
        // Service takes the two separately.
        const auto reply = Service(session_, "GetUserRoles", "GetRoles", "<userid>" + userId + "</userid>");
        QStringList names;
        // Names are kept in the order of the UserRole items under UserRoles in the reply.
        for (auto role : wire::ListItems(reply.document_element(), "UserRoles", "UserRole")) {
            names << QString::fromUtf8(role.child_value("name"));
        }
        return names;
    }
    void Select(const QString& userName) {
        // RowOf matches column 0 exactly. A missing row makes the ASSERT return from this helper
        // only, so the calling test goes on.
        auto* row = RowOf(*window_->List(), userName);
        ASSERT_NE(row, nullptr) << userName.toStdString();
        window_->List()->setCurrentItem(row);
    }
    void Open() {
        window_ = std::make_unique<ui::TForm7>(context_, nullptr);
        window_->show();
        // Activating the window and waiting for it lets later checks of QApplication::focusWidget
        // see the window's own widgets.
        QApplication::setActiveWindow(window_.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    }
    // The status box shows state by its text colour: the tests below expect green (0,128,0) for
    // Active and red for Disabled.
    QColor StatusColour() const { return Find<QLineEdit>(*window_, "statusdisp")->palette().color(QPalette::Text); }

    std::unique_ptr<ui::TForm7> window_;
};

TEST_F(UsersWindowTest, ListsTheUsersAndShowsTheSelectedOne) {
    const std::string clerk = AddUser("clerk", "Clerk One", "Front desk", true);
    const std::string gone = AddUser("gone", "", "", false);
    Open();
    const auto& list = *window_->List();
    EXPECT_EQ(window_->windowTitle(), "Users");
    EXPECT_EQ(window_->CurrentPage(), ui::TForm7::DisplayPage);
    // Rows follow the order admin, clerk, gone. Their columns are user name, full name, id and
    // description; the administrator has id 1 and a preset description.
    EXPECT_EQ(Rows(list), (QStringList{"admin|Administrator|1|Holds every role",
                                       "clerk|Clerk One|" + QString::fromStdString(clerk) + "|Front desk",
                                       "gone||" + QString::fromStdString(gone) + "|"}));
    EXPECT_EQ(list.headerItem()->text(0), "User Name");
    EXPECT_EQ(list.headerItem()->text(1), "Full Name");
    EXPECT_EQ(list.headerItem()->text(2), "ID");
    // Column widths are in pixels; the fourth column, which holds the description, is hidden.
    EXPECT_EQ(list.columnWidth(0), 125);
    EXPECT_EQ(list.columnWidth(1), 250);
    EXPECT_EQ(list.columnWidth(2), 50);
    EXPECT_TRUE(list.isColumnHidden(3));
    EXPECT_EQ(ui::TForm7::StateImage(*RowOf(list, "clerk")), ui::TForm7::kActiveImage);
    EXPECT_EQ(ui::TForm7::StateImage(*RowOf(list, "gone")), ui::TForm7::kDisabledImage);
    // Comparing cache keys requires the row to hold the very icon data that UserStateIcon(false)
    // returns, not just a look-alike.
    EXPECT_EQ(RowOf(list, "gone")->icon(0).cacheKey(), ui::artwork::UserStateIcon(false).cacheKey());
    // Nothing is selected on opening, so the Change toolbar action starts disabled.
    EXPECT_TRUE(list.selectedItems().isEmpty());
    EXPECT_FALSE(Find<QAction>(*window_, "ToolButton3")->isEnabled());
    EXPECT_TRUE(dialogs_.shown.empty()) << dialogs_.Texts().join("|").toStdString();

    // The popup offers only Create until a row is selected.
    window_->PopupMenu1Popup();
    EXPECT_TRUE(Find<QAction>(*window_, "CreateNewUser1")->isEnabled());
    EXPECT_FALSE(Find<QAction>(*window_, "ChangeSelectedUser1")->isEnabled());
    EXPECT_FALSE(Find<QAction>(*window_, "UserRoles1")->isEnabled());

    Select("clerk");
    EXPECT_EQ(Text(*window_, "usernamedisp"), "clerk");
    EXPECT_EQ(Text(*window_, "fullnamedisp"), "Clerk One");
    EXPECT_EQ(Text(*window_, "descriptiondisp"), "Front desk");
    EXPECT_EQ(Text(*window_, "statusdisp"), "Active");
    EXPECT_EQ(StatusColour(), QColor(0, 128, 0));
    EXPECT_EQ(Text(*window_, "UserID_txt"), QString::fromStdString(clerk));
    EXPECT_TRUE(Find<QAction>(*window_, "ToolButton3")->isEnabled());
    window_->PopupMenu1Popup();
    EXPECT_TRUE(Find<QAction>(*window_, "ChangeSelectedUser1")->isEnabled());
    EXPECT_TRUE(Find<QAction>(*window_, "UserRoles1")->isEnabled());

    Select("gone");
    EXPECT_EQ(Text(*window_, "statusdisp"), "Disabled");
    EXPECT_EQ(StatusColour(), QColor(255, 0, 0));
    // gone was created without a description, so the box must be emptied rather than keep the
    // clerk's text.
    EXPECT_EQ(Text(*window_, "descriptiondisp"), "");

    // A click beside the rows selects nothing; the details stay with the row that was left.
    window_->List()->clearSelection();
    // Clearing the selection leaves the details boxes as they were, yet the popup then treats the
    // list as having no selection.
    EXPECT_EQ(Text(*window_, "usernamedisp"), "gone");
    window_->PopupMenu1Popup();
    EXPECT_FALSE(Find<QAction>(*window_, "UserRoles1")->isEnabled());
}

TEST_F(UsersWindowTest, CreatesAUserAfterItsChecksAndShowsTheServersRefusals) {
    Open();
    Trigger(*window_, "ToolButton1");
    EXPECT_EQ(window_->CurrentPage(), ui::TForm7::CreatePage);
    EXPECT_EQ(QApplication::focusWidget(), Find<QLineEdit>(*window_, "username"));
    EXPECT_EQ(Find<QComboBox>(*window_, "status")->currentText(), "Active");
    EXPECT_EQ(Find<QLineEdit>(*window_, "password")->echoMode(), QLineEdit::Password);

    // A name of only spaces counts as no name; the window refuses it before anything is sent.
    Type(*window_, "username", "   ");
    Click(*window_, "BitBtn1");
    // dialogs_ records each message box with its text, caption and icon instead of showing it.
    ASSERT_EQ(dialogs_.shown.size(), 1u);
    EXPECT_EQ(dialogs_.shown[0].text, "Invalid user name.");
    EXPECT_EQ(dialogs_.shown[0].caption, "Confirmation");
    EXPECT_EQ(dialogs_.shown[0].icon, ui::MessageIcon::Information);

    dialogs_.Clear();
    Type(*window_, "username", "new.user");
    Type(*window_, "fullname", "New User");
    Type(*window_, "description", "Temporary");
    Type(*window_, "password", "secret-one");
    Type(*window_, "confirmpassword", "secret-two");
    Click(*window_, "BitBtn1");
    EXPECT_EQ(dialogs_.Texts(), QStringList{"Password confirmation failed."});
    EXPECT_EQ(dialogs_.shown[0].caption, "Confirmation");
    // Only the admin row remains, which shows the mismatch stopped the request before it reached
    // the service.
    EXPECT_EQ(Rows(*window_->List()).size(), 1);  // nothing was sent

    // Both boxes empty agree: the empty password goes, and the service words its refusal.
    dialogs_.Clear();
    // Two empty boxes match, so the window sends the request; the length rule and its wording come
    // from the service.
    Type(*window_, "password", "");
    Type(*window_, "confirmpassword", "");
    Click(*window_, "BitBtn1");
    EXPECT_EQ(dialogs_.Texts(), QStringList{"A password must have at least 8 characters."});
    EXPECT_EQ(window_->CurrentPage(), ui::TForm7::CreatePage);
    EXPECT_EQ(Text(*window_, "username"), "new.user");

    dialogs_.Clear();
    // '=' and a space in the password must reach the service unchanged; the later login with the
    // same text proves it did.
    Type(*window_, "password", "secret=one two");
    Type(*window_, "confirmpassword", "secret=one two");
    Choose(*window_, "status", "Active");
    Click(*window_, "BitBtn1");
    EXPECT_TRUE(dialogs_.shown.empty()) << dialogs_.Texts().join("|").toStdString();
    EXPECT_EQ(window_->CurrentPage(), ui::TForm7::DisplayPage);
    const QStringList rows = Rows(*window_->List());
    ASSERT_EQ(rows.size(), 2);
    EXPECT_TRUE(rows[1].startsWith("new.user|New User|")) << rows[1].toStdString();
    EXPECT_TRUE(rows[1].endsWith("|Temporary"));
    EXPECT_EQ(ui::TForm7::StateImage(*RowOf(*window_->List(), "new.user")), ui::TForm7::kActiveImage);
    EXPECT_FALSE(LogIn("new.user", "secret=one two").empty());
    // A successful create returns to the display page without clearing the create page's boxes.
    EXPECT_EQ(Text(*window_, "username"), "new.user");  // the create page keeps what it held

    // The same page saved again: the service decides on the duplicate.
    Trigger(*window_, "CreateNewUser1");
    // Saving the kept page again sends the same user name, and the duplicate check is left to the
    // service.
    Click(*window_, "BitBtn1");
    EXPECT_EQ(dialogs_.Texts(), QStringList{"The user name \"new.user\" is already taken."});
    EXPECT_EQ(Rows(*window_->List()).size(), 2);

    // Cancel empties the texts but not the passwords.
    Click(*window_, "BitBtn2");
    // Cancel clears the text boxes, but the password boxes keep what they held.
    EXPECT_EQ(window_->CurrentPage(), ui::TForm7::DisplayPage);
    EXPECT_EQ(Text(*window_, "username"), "");
    EXPECT_EQ(Text(*window_, "fullname"), "");
    EXPECT_EQ(Text(*window_, "password"), "secret=one two");
}

TEST_F(UsersWindowTest, ChangesAUsersStatusAndKeepsItsPasswordWhenNoneIsTyped) {
    AddUser("clerk", "Clerk One", "Front desk", true, "clerk-password");
    Open();
    Select("clerk");
    Trigger(*window_, "ToolButton3");
    EXPECT_EQ(window_->CurrentPage(), ui::TForm7::ChangePage);
    // The change page puts focus on the status box; the user name box is shown but cannot be
    // edited.
    EXPECT_EQ(QApplication::focusWidget(), Find<QComboBox>(*window_, "statusedit"));
    EXPECT_EQ(Text(*window_, "usernameedit"), "clerk");
    EXPECT_TRUE(Find<QLineEdit>(*window_, "usernameedit")->isReadOnly());
    EXPECT_EQ(Text(*window_, "fullnameedit"), "Clerk One");
    EXPECT_EQ(Text(*window_, "descriptionedit"), "Front desk");
    EXPECT_EQ(Find<QComboBox>(*window_, "statusedit")->currentText(), "Active");

    Choose(*window_, "statusedit", "Disabled");
    Type(*window_, "fullnameedit", "Clerk Two");
    // A confirmation with an empty password box is ignored, so the user's password stays
    // unchanged.
    Type(*window_, "confirmpasswordedit", "ignored without a password");
    Click(*window_, "BitBtn3");
    EXPECT_TRUE(dialogs_.shown.empty()) << dialogs_.Texts().join("|").toStdString();
    EXPECT_EQ(window_->CurrentPage(), ui::TForm7::DisplayPage);
    auto* row = RowOf(*window_->List(), "clerk");
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->text(1), "Clerk Two");
    EXPECT_EQ(ui::TForm7::StateImage(*row), ui::TForm7::kDisabledImage);
    // The reload after a save lists each user once, with no duplicate row for the changed user.
    EXPECT_EQ(Rows(*window_->List()).size(), 2);  // every user once
    // The service refuses a disabled user's login, so LogIn returns an empty session.
    EXPECT_TRUE(LogIn("clerk", "clerk-password").empty());  // disabled

    // After the reload no row is selected: Change does nothing until one is.
    EXPECT_TRUE(window_->List()->selectedItems().isEmpty());
    // Change stays enabled after the reload even though nothing is selected; triggering it leaves
    // the window on the display page.
    EXPECT_TRUE(Find<QAction>(*window_, "ToolButton3")->isEnabled());
    Trigger(*window_, "ToolButton3");
    EXPECT_EQ(window_->CurrentPage(), ui::TForm7::DisplayPage);

    Select("clerk");
    EXPECT_EQ(Text(*window_, "statusdisp"), "Disabled");
    EXPECT_EQ(StatusColour(), QColor(255, 0, 0));
    Trigger(*window_, "ChangeSelectedUser1");
    EXPECT_EQ(Find<QComboBox>(*window_, "statusedit")->currentText(), "Disabled");
    Choose(*window_, "statusedit", "Active");
    // Clears the confirmation left from the earlier change. With the password box empty, the save
    // keeps the old password.
    Type(*window_, "confirmpasswordedit", "");
    Click(*window_, "BitBtn3");
    EXPECT_FALSE(LogIn("clerk", "clerk-password").empty());  // enabled again, the password unchanged

    // A typed password must be confirmed.
    Select("clerk");
    Trigger(*window_, "ToolButton3");
    Type(*window_, "passwordedit", "new-password-1");
    Type(*window_, "confirmpasswordedit", "new-password-2");
    Click(*window_, "BitBtn3");
    EXPECT_EQ(dialogs_.Texts(), QStringList{"Password confirmation failed."});
    EXPECT_EQ(window_->CurrentPage(), ui::TForm7::ChangePage);
    // BitBtn4 cancels the change page, clearing its texts but not its password boxes.
    Click(*window_, "BitBtn4");
    EXPECT_EQ(window_->CurrentPage(), ui::TForm7::DisplayPage);
    EXPECT_EQ(Text(*window_, "fullnameedit"), "");
    EXPECT_EQ(Text(*window_, "passwordedit"), "new-password-1");
}

TEST_F(UsersWindowTest, TheLastAdministratorCannotBeDisabled) {
    Open();
    Select("admin");
    Trigger(*window_, "ToolButton3");
    Choose(*window_, "statusedit", "Disabled");
    Click(*window_, "BitBtn3");
    // The refusal comes from the service; the window stays on the change page and the row keeps
    // its active image.
    EXPECT_EQ(dialogs_.Texts(),
              QStringList{"admin is the last active user who can manage users and cannot be disabled."});
    EXPECT_EQ(window_->CurrentPage(), ui::TForm7::ChangePage);
    EXPECT_EQ(ui::TForm7::StateImage(*RowOf(*window_->List(), "admin")), ui::TForm7::kActiveImage);
}

TEST_F(UsersWindowTest, TheRolesWindowShowsMarksAndTheServiceEnforcesTheSavedSet) {
    const std::string clerk = AddUser("clerk", "Clerk One", "", true, "clerk-password");
    const std::string clerkSession = LogIn("clerk", "clerk-password");
    // A new user's session cannot request a backup yet. The admin then saves an empty Roles set,
    // so the clerk starts from no roles for sure.
    EXPECT_FALSE(Succeeded(Service(clerkSession, "RequestBackup", "RequestBackup")));
    ASSERT_TRUE(Succeeded(AsAdmin("UpdateUserRoles", "<userid>" + clerk + "</userid><Roles></Roles>")));
    Open();
    Select("clerk");

    QStringList shownEntries;
    // The hook receives the dialog the window opens modally and returns the result it stands for;
    // this one records the list, checks one command and presses Button1.
    onModal_ = [&](QDialog& dialog) {
        auto& roles = dynamic_cast<ui::TForm8&>(dialog);
        EXPECT_EQ(roles.windowTitle(), "Security Configuration");
        EXPECT_EQ(roles.Group()->title(), "Roles management for user clerk");
        EXPECT_EQ(roles.ListHeader(), "Roles");
        shownEntries = Entries(*roles.List());
        // The user gains a command: check it and save.
        const auto found = roles.List()->findItems("BACKUP_DATABASE", Qt::MatchExactly);
        EXPECT_EQ(found.size(), 1);
        // The guard lets a missing entry fail through the EXPECT above instead of crashing on
        // first().
        if (found.size() == 1) found.first()->setCheckState(Qt::Checked);
        Click(roles, "Button1");
        return roles.result();
    };
    Trigger(*window_, "UserRoles1");
    // modalWindows_ lists the class name of each modal dialog opened, so exactly one roles window
    // was shown.
    EXPECT_EQ(modalWindows_, QStringList{"TForm8"});
    EXPECT_TRUE(dialogs_.shown.empty()) << dialogs_.Texts().join("|").toStdString();
    // All 22 entries start unchecked, since the clerk holds nothing, and each has a description as
    // its second line.
    ASSERT_EQ(shownEntries.size(), 22);
    EXPECT_EQ(shownEntries[0].section('|', 0, 0), "[ ] MANAGE_OPTIONS");
    for (const QString& entry : shownEntries) {
        EXPECT_TRUE(entry.startsWith("[ ] ")) << entry.toStdString();
        EXPECT_FALSE(entry.section('|', 1).isEmpty()) << entry.toStdString();  // every role's description
    }
    // The service reports the saved role, and the clerk's session from before the save can now
    // back up.
    EXPECT_EQ(HeldRoles(clerk), QStringList{"BACKUP_DATABASE"});
    EXPECT_TRUE(Succeeded(Service(clerkSession, "RequestBackup", "RequestBackup")));

    // Opened again, the window marks what the user holds; an empty set takes every role away.
    onModal_ = [&](QDialog& dialog) {
        auto& roles = dynamic_cast<ui::TForm8&>(dialog);
        shownEntries = Entries(*roles.List());
        // Unchecks every row and saves through the toolbar action this time instead of Button1.
        for (int row = 0; row < roles.List()->count(); ++row) roles.List()->item(row)->setCheckState(Qt::Unchecked);
        Trigger(roles, "ToolButton1");
        return roles.result();
    };
    Trigger(*window_, "UserRoles1");
    // Exactly one entry is marked, the BACKUP_DATABASE one. value(0) gives an empty string when
    // nothing matches, so a missing entry fails the comparison instead of crashing.
    EXPECT_EQ(shownEntries.filter("[x] "), QStringList{shownEntries.filter("BACKUP_DATABASE").value(0)});
    EXPECT_TRUE(shownEntries.filter("BACKUP_DATABASE").value(0).startsWith("[x] "));
    // Saving with every mark cleared leaves the user holding no roles.
    EXPECT_TRUE(HeldRoles(clerk).isEmpty());
}

TEST_F(UsersWindowTest, ARefusedRolesSaveKeepsTheWindowAndItsMarks) {
    Open();
    Select("admin");
    // The -1 values show whether the hook ran at all.
    int remainingChecks = -1;
    int result = -1;
    onModal_ = [&](QDialog& dialog) {
        auto& roles = dynamic_cast<ui::TForm8&>(dialog);
        roles.List()->findItems("MANAGE_USERS", Qt::MatchExactly).first()->setCheckState(Qt::Unchecked);
        Click(roles, "Button1");
        result = roles.result();
        // The marks are counted after the refused save, while the dialog is still open.
        remainingChecks = static_cast<int>(Entries(*roles.List()).filter("[x] ").size());
        return result;
    };
    Trigger(*window_, "UserRoles1");
    EXPECT_EQ(dialogs_.Texts(),
              QStringList{"admin is the last active user who can manage users and cannot lose the role MANAGE_USERS."});
    EXPECT_NE(result, QDialog::Accepted);
    // The admin holds all 22 roles; after the refusal, 21 are still checked, so only the entry the
    // hook unchecked is off.
    EXPECT_EQ(remainingChecks, 21);
}

}  // namespace
