// The administration windows over crafted replies: the exact requests they send, the reading
// rules of the users, roles and backup lists, and how backups and restores wait.
#include <QPushButton>
#include <QStyle>
#include <QTest>
#include <QTimer>

#include "tests/ui/admin_test_support.hpp"
#include "ui/admin/Backupformf.hpp"
#include "ui/admin/Restoreformf.hpp"
#include "ui/admin/Securitymanagementformf.hpp"
#include "ui/admin/Usersformf.hpp"

namespace {

using test_support::Click;
using test_support::Entries;
using test_support::RowOf;
using test_support::Rows;
using test_support::ScriptedReply;
using test_support::Type;
using namespace std::chrono_literals;

// Runs the windows against a scripted server: each request takes the next queued reply in turn,
// and the session id is fixed as "s1".
class AdminRepliesTest : public test_support::ClientFixture {
protected:
    AdminRepliesTest() { data_.SetSessionId("s1"); }

    // Both helpers return an empty string while no request has been made.
    std::string LastBody() const { return server_.Requests().empty() ? "" : server_.Requests().back().body; }
    std::string LastTarget() const {
        return server_.Requests().empty() ? "" : server_.Requests().back().requestLine;
    }
    void Reply(const std::string& document) { server_.Enqueue(ScriptedReply::Xml(document)); }
    // A silence limit much shorter than the backup and restore replies below are held back.
    void ShortSilenceLimit() {
        // The limits are copied, changed and set back as a whole.
        auto limits = service_.Environment().Limits();
        limits.replyTimeout = 300ms;
        service_.Environment().SetLimits(limits);
    }
};

// Builds one Role element; the description defaults to "Does things", and an empty one gives an
// empty element.
std::string Role(const std::string& name, const std::string& id, const std::string& description = "Does things") {
    return "<Role><name>" + name + "</name><description>" + description + "</description><roleid>" + id +
           "</roleid></Role>";
}

// Builds one held-role entry, which carries only the role's name.
std::string Held(const std::string& name) { return "<UserRole><name>" + name + "</name></UserRole>"; }

// ---- user roles --------------------------------------------------------------------------------

TEST_F(AdminRepliesTest, RolesAreMarkedByExactNameAndOnlyWhenListedFirst) {
    // Each case queues one reply and opens a fresh window that reads it; an entry shows its mark,
    // its name, a bar, then its description.
    struct Case {
        const char* what;
        std::string payload;
        QStringList entries;
    };
    const Case cases[] = {
        {"marks held roles",
         "<Roles>" + Role("A", "1") + Role("B", "2") + "</Roles><UserRoles>" + Held("B") + "</UserRoles>",
         {"[ ] A|Does things", "[x] B|Does things"}},
        {"UserRoles before Roles marks nothing",
         "<UserRoles>" + Held("A") + "</UserRoles><Roles>" + Role("A", "1") + "</Roles>", {"[ ] A|Does things"}},
        {"names compare exactly and unknown names are ignored",
         "<Roles>" + Role("Backup", "1") + Role("BACKUP", "2") + "</Roles><UserRoles>" + Held("backup") +
             Held("BACKUP") + Held("BACKUP ") + Held("GHOST") + "</UserRoles>",
         {"[ ] Backup|Does things", "[x] BACKUP|Does things"}},
        {"two roles of one name are both marked",
         "<Roles>" + Role("TWIN", "1") + Role("TWIN", "2") + Role("OTHER", "3") + "</Roles><UserRoles>" +
             Held("TWIN") + "</UserRoles>",
         {"[x] TWIN|Does things", "[x] TWIN|Does things", "[ ] OTHER|Does things"}},
        {"every list is taken, other children are skipped",
         "<Roles>" + Role("A", "1") + "<Note>x</Note></Roles><Extra/><Roles>" + Role("B", "2") +
             "</Roles><UserRoles>" + Held("B") + "</UserRoles>",
         {"[ ] A|Does things", "[x] B|Does things"}},
        {"a role without a description has no note line",
         "<Roles><Role><name>A</name><roleid>1</roleid></Role>" + Role("B", "2", "") + "</Roles>",
         {"[ ] A|", "[ ] B|"}},
    };
    // A new window is built for each case, so each case reads only its own reply.
    for (const auto& c : cases) {
        Reply("<GetRoles><isSuccess>1</isSuccess>" + c.payload + "</GetRoles>");
        ui::TForm8 window(context_, nullptr, "12");
        EXPECT_EQ(Entries(*window.List()), c.entries) << c.what;
        EXPECT_TRUE(dialogs_.shown.empty()) << c.what << ": " << dialogs_.Texts().join("|").toStdString();
    }
    // Only the last request is checked: the roles are asked for through /GetUserRoles, with the
    // user id passed to the window.
    EXPECT_EQ(LastTarget(), "POST /GetUserRoles HTTP/1.0");
    EXPECT_EQ(LastBody(), "<GetRoles><userid>12</userid><sessionid>s1</sessionid></GetRoles>");
}

TEST_F(AdminRepliesTest, ARolesLoadThatIsNotAcceptedShowsNothing) {
    // Only "1" counts as success: "0" and "2" both leave the list empty and show no message, even
    // though the reply carries an error and a role list.
    for (const char* flag : {"0", "2"}) {
        Reply(std::string("<GetRoles><isSuccess>") + flag + "</isSuccess><error>No.</error><Roles>" + Role("A", "1") +
              "</Roles></GetRoles>");
        ui::TForm8 window(context_, nullptr, "12");
        EXPECT_EQ(window.List()->count(), 0) << flag;
    }
    EXPECT_TRUE(dialogs_.shown.empty()) << dialogs_.Texts().join("|").toStdString();
}

TEST_F(AdminRepliesTest, ABrokenRoleStopsTheLoadKeepingTheEntriesBeforeIt) {
    struct Case {
        std::string broken;
        QString message;
        QStringList entries;
    };
    // For a broken role, role A and the broken role itself stay listed, but C is never read and
    // A's held mark is never set; only the error is shown.
    const Case cases[] = {
        {Role("B", "x7"), "The role id \"x7\" is not a whole number.", {"[ ] A|Does things", "[ ] B|Does things"}},
        {Role("B", "7 "), "The role id \"7 \" is not a whole number.", {"[ ] A|Does things", "[ ] B|Does things"}},
        {"<Role><name>B</name><description>d</description></Role>", "Element \"roleid\" is missing.",
         {"[ ] A|Does things", "[ ] B|d"}},
        {"<Role><roleid>2</roleid></Role>", "Element \"name\" is missing.", {"[ ] A|Does things", "[ ] |"}},
    };
    for (const auto& c : cases) {
        dialogs_.Clear();
        Reply("<GetRoles><isSuccess>1</isSuccess><Roles>" + Role("A", "1") + c.broken + Role("C", "3") +
              "</Roles><UserRoles>" + Held("A") + "</UserRoles></GetRoles>");
        ui::TForm8 window(context_, nullptr, "12");
        EXPECT_EQ(dialogs_.Texts(), QStringList{c.message});
        EXPECT_EQ(Entries(*window.List()), c.entries) << c.message.toStdString();
    }
}

TEST_F(AdminRepliesTest, SavingSendsTheCheckedRoleIdsAsNumbers) {
    // Ids are sent as whole numbers: "007" becomes 7 and "-0" becomes 0.
    Reply("<GetRoles><isSuccess>1</isSuccess><Roles>" + Role("A", "007") + Role("B", "2") + Role("C", "-0") +
          Role("D", "40") + "</Roles><UserRoles>" + Held("A") + Held("C") + Held("D") + "</UserRoles></GetRoles>");
    ui::TForm8 window(context_, nullptr, "12");
    // Unchecking D (row 3) and checking B (row 1) leaves A, B and C, and their ids are sent in
    // list order: 7, 2, 0.
    window.List()->item(3)->setCheckState(Qt::Unchecked);
    window.List()->item(1)->setCheckState(Qt::Checked);

    Reply("<UpdateUserRoles><isSuccess>0</isSuccess><error>Not today.</error></UpdateUserRoles>");
    Click(window, "Button1");
    EXPECT_EQ(LastTarget(), "POST /UpdateUserRoles HTTP/1.0");
    EXPECT_EQ(LastBody(), "<UpdateUserRoles><userid>12</userid><sessionid>s1</sessionid><Roles><Role><roleid>7</roleid>"
                          "</Role><Role><roleid>2</roleid></Role><Role><roleid>0</roleid></Role></Roles>"
                          "</UpdateUserRoles>");
    // A refusal shows the server's error and leaves the window open.
    EXPECT_EQ(dialogs_.Texts(), QStringList{"Not today."});
    EXPECT_EQ(window.result(), 0);
    EXPECT_EQ(Entries(*window.List()).filter("[x] ").size(), 3);  // the marks as the user left them

    // A reply that is neither "0" nor "1" does nothing; "1" closes the window.
    for (int row = 0; row < window.List()->count(); ++row) window.List()->item(row)->setCheckState(Qt::Unchecked);
    // Two replies are queued before the two triggers, and each save takes one in turn.
    Reply("<UpdateUserRoles><isSuccess>2</isSuccess></UpdateUserRoles>");
    Reply("<UpdateUserRoles><isSuccess>1</isSuccess></UpdateUserRoles>");
    dialogs_.Clear();
    test_support::Trigger(window, "ToolButton1");
    // With every mark cleared, the Roles element is sent empty.
    EXPECT_EQ(LastBody(), "<UpdateUserRoles><userid>12</userid><sessionid>s1</sessionid><Roles></Roles></UpdateUserRoles>");
    EXPECT_EQ(window.result(), 0);
    test_support::Trigger(window, "ToolButton1");
    EXPECT_EQ(window.result(), QDialog::Accepted);
    EXPECT_TRUE(dialogs_.shown.empty());
}

TEST_F(AdminRepliesTest, TheCheckBoxAtAnEntrysRightSideTogglesItsMark) {
    Reply("<GetRoles><isSuccess>1</isSuccess><Roles>" + Role("A", "1") + Role("B", "2") + "</Roles></GetRoles>");
    ui::TForm8 window(context_, nullptr, "12");
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto* list = window.List();
    const QRect entry = list->visualItemRect(list->item(0));
    const int box = list->style()->pixelMetric(QStyle::PM_IndicatorWidth);
    // The point lies 6 pixels plus half a check box in from the entry's right edge, so it falls on
    // the check box that is drawn there.
    const QPoint onBox(entry.right() - 6 - box / 2, entry.center().y());

    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, onBox);
    EXPECT_EQ(Entries(*list), (QStringList{"[x] A|Does things", "[ ] B|Does things"}));
    // A click near the left edge lands on the caption.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(entry.left() + 10, entry.center().y()));
    EXPECT_EQ(Entries(*list).filter("[x] ").size(), 1);  // a click on the caption selects, nothing more
    EXPECT_EQ(list->currentRow(), 0);
    QTest::keyClick(list, Qt::Key_Down);
    // Space toggles the check box of the current entry, which Down moved to B.
    QTest::keyClick(list, Qt::Key_Space);
    EXPECT_EQ(Entries(*list), (QStringList{"[x] A|Does things", "[x] B|Does things"}));
    // A double click toggles the mark twice, so it ends where it began.
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, onBox);  // two clicks: the mark as it was
    EXPECT_EQ(Entries(*list), (QStringList{"[x] A|Does things", "[x] B|Does things"}));
}

// ---- users -------------------------------------------------------------------------------------

std::string User(const std::string& name, const std::string& id, const std::string& enabled = "<isenabled>1</isenabled>") {
    return "<User><username>" + name + "</username><fullname>Full " + name + "</fullname><userid>" + id +
           "</userid><description>About " + name + "</description>" + enabled + "</User>";
}

TEST_F(AdminRepliesTest, TheUserListReadsEveryUsersListAndStopsAtABrokenUser) {
    // isSuccess "yes" still loads the list, and the users come from both Users lists; user e has
    // no userid, so the load stops there and f is never shown.
    Reply("<GetUsers><isSuccess>yes</isSuccess><Users>" + User("a", "1") + User("b", "2", "") +
          User("c", "3", "<isenabled>true</isenabled>") + "</Users><Users><User><username>d</username><userid>4</userid>"
          "</User><User><username>e</username><fullname>Eve</fullname></User>" + User("f", "6") + "</Users></GetUsers>");
    ui::TForm7 window(context_, nullptr);
    EXPECT_EQ(Rows(*window.List()), (QStringList{"a|Full a|1|About a", "b|Full b|2|About b", "c|Full c|3|About c",
                                                 "d||4|", "e|Eve||"}));
    EXPECT_EQ(dialogs_.Texts(), QStringList{"Element \"userid\" is missing."});
    const int images[] = {4, 5, 5, 5, -1};  // the broken user's status was never read
    // a, with "1", gets image 4; b with no flag, c with "true" and d with no flag all get image 5.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(ui::TForm7::StateImage(*window.List()->topLevelItem(i)), images[i]) << i;
    EXPECT_EQ(LastBody(), "<GetUsers><sessionid>s1</sessionid></GetUsers>");

    dialogs_.Clear();
    Reply("<GetUsers><isSuccess>0</isSuccess><error>Who are you?</error><Users>" + User("a", "1") + "</Users></GetUsers>");
    // A refused users list shows no rows but does show the server's error, unlike the refused role
    // list above.
    ui::TForm7 refused(context_, nullptr);
    EXPECT_EQ(refused.List()->topLevelItemCount(), 0);
    EXPECT_EQ(dialogs_.Texts(), QStringList{"Who are you?"});
}

TEST_F(AdminRepliesTest, CreateAndChangeSendTheirFieldsInOrderAsTyped) {
    Reply("<GetUsers><isSuccess>1</isSuccess><Users>" + User("clerk", "7", "<isenabled>0</isenabled>") +
          "</Users></GetUsers>");
    // Clerk is listed as disabled.
    ui::TForm7 window(context_, nullptr);
    window.ToolButton1Click();
    Type(window, "username", " ann ");
    Type(window, "fullname", "Ann <A&B>");
    Type(window, "description", "");
    // Choosing "Disabled" is sent as isenabled 0.
    test_support::Choose(window, "status", "Disabled");
    // Two saves in a row send the same request; the service decides about the duplicate.
    Reply("<CreateUser><isSuccess>1</isSuccess></CreateUser>");
    Reply("<GetUsers><isSuccess>1</isSuccess></GetUsers>");
    Reply("<CreateUser><isSuccess>0</isSuccess><error>Taken.</error></CreateUser>");
    window.BitBtn1Click();
    const std::string created = "<CreateUser><username> ann </username><fullname>Ann &lt;A&amp;B&gt;</fullname>"
                                "<description></description><password></password><sessionid>s1</sessionid>"
                                "<isenabled>0</isenabled></CreateUser>";
    // The first request is the window's opening GetUsers, the second is the create, and the third
    // is the reload that follows a successful create.
    ASSERT_EQ(server_.Requests().size(), 3u);
    // Fields are sent in a fixed order with their spaces kept, the markup characters escaped and
    // an empty password.
    EXPECT_EQ(server_.Requests()[1].body, created);
    window.ToolButton1Click();
    // The second save takes the "Taken." reply, and only its error appears among the messages.
    window.BitBtn1Click();
    EXPECT_EQ(LastBody(), created);
    EXPECT_EQ(dialogs_.Texts(), QStringList{"Taken."});

    // Queued for the users list of the next window.
    Reply("<GetUsers><isSuccess>1</isSuccess><Users>" + User("clerk", "7", "<isenabled>0</isenabled>") +
          "</Users></GetUsers>");
    window.BitBtn2Click();
    ui::TForm7 again(context_, nullptr);
    // The change page opens on the user who is current.
    again.List()->setCurrentItem(RowOf(*again.List(), "clerk"));
    again.ToolButton3Click();
    Type(again, "passwordedit", "pass=word 1");
    Type(again, "confirmpasswordedit", "pass=word 1");
    Reply("<ModifyUser><isSuccess>2</isSuccess></ModifyUser>");
    again.BitBtn3Click();
    EXPECT_EQ(LastTarget(), "POST /ModifyUser HTTP/1.0");
    // The "=" in the password splits the body: the rest travels percent-encoded.
    EXPECT_EQ(LastBody(), "<ModifyUser><username>clerk</username><fullname>Full clerk</fullname><description>About "
                          "clerk</description><password>pass=word%201%3C/password%3E%3Cuserid%3E7%3C/userid%3E"
                          "%3Csessionid%3Es1%3C/sessionid%3E%3Cisenabled%3E0%3C/isenabled%3E%3C/ModifyUser%3E");
    // A reply of "2" leaves the change page open.
    EXPECT_EQ(again.CurrentPage(), ui::TForm7::ChangePage);  // "2" does nothing
}

// ---- backup and restore ------------------------------------------------------------------------

std::string Backup(const std::string& name, const std::string& date) {
    return "<Backup><name>" + name + "</name><date>" + date + "</date></Backup>";
}

TEST_F(AdminRepliesTest, TheBackupListShowsItemsInOrderUntilOneIsBroken) {
    // Both Backups lists are read and the Other element is skipped; the entry without a date is
    // listed, then the load stops, so b-3 is never shown.
    Reply("<GetBackups><isSuccess>1</isSuccess><Backups>" + Backup("b-2", "2/1/2026") + Backup("b-1", "1/1/2026") +
          "</Backups><Other/><Backups>" + Backup("b-1", "whenever") +
          "<Backup><name>no-date</name></Backup>" + Backup("b-3", "3/1/2026") + "</Backups></GetBackups>");
    ui::TForm11 window(context_, nullptr);
    EXPECT_EQ(Entries(*window.List()), (QStringList{"b-2|2/1/2026", "b-1|1/1/2026", "b-1|whenever", "no-date|"}));
    EXPECT_EQ(dialogs_.Texts(), QStringList{"Element \"date\" is missing."});
    EXPECT_EQ(LastTarget(), "POST /GetBackups HTTP/1.0");
    // The backups are listed with only the session id.
    EXPECT_EQ(LastBody(), "<GetBackups><sessionid>s1</sessionid></GetBackups>");

    // Either of two entries of one name restores that name.
    for (int row : {1, 2}) {
        window.List()->clearSelection();
        window.List()->item(row)->setSelected(true);
        // A reply of "2" does nothing, so the window stays open for the next row.
        Reply("<RequestRestore><isSuccess>2</isSuccess></RequestRestore>");
        window.BitBtn1Click();
        EXPECT_EQ(LastBody(), "<RequestRestore><sessionid>s1</sessionid><restore>b-1</restore></RequestRestore>");
    }
}

// A refused backup list shows no rows and no message.
TEST_F(AdminRepliesTest, ARefusedBackupListShowsNothingAndRestoreThenSendsNothing) {
    Reply("<GetBackups><isSuccess>0</isSuccess><error>No backups for you.</error><Backups>" + Backup("b", "d") +
          "</Backups></GetBackups>");
    ui::TForm11 window(context_, nullptr);
    EXPECT_EQ(window.List()->count(), 0);
    EXPECT_TRUE(dialogs_.shown.empty());
    // With nothing listed, Restore only asks for a selection; the request count stays at one, the
    // opening GetBackups.
    window.BitBtn1Click();
    EXPECT_EQ(dialogs_.Texts(), QStringList{"Please select a backup to restore"});
    EXPECT_EQ(server_.Requests().size(), 1u);
}

TEST_F(AdminRepliesTest, ARestoreNameWithAnEqualsSignTravelsPercentEncoded) {
    Reply("<GetBackups><isSuccess>1</isSuccess><Backups>" + Backup("a=b c", "d") + "</Backups></GetBackups>");
    ui::TForm11 window(context_, nullptr);
    window.List()->item(0)->setSelected(true);
    Reply("<RequestRestore><isSuccess>0</isSuccess><error>There is no backup named \"a=b c\".</error></RequestRestore>");
    window.BitBtn1Click();
    EXPECT_EQ(LastBody(), "<RequestRestore><sessionid>s1</sessionid><restore>a=b%20c%3C/restore%3E%3C/RequestRestore%3E");
    // The server's error is shown and the window is not accepted.
    EXPECT_EQ(dialogs_.Texts(), QStringList{"There is no backup named \"a=b c\"."});
    EXPECT_EQ(window.result(), 0);
}

TEST_F(AdminRepliesTest, BackupStartFollowsTheReply) {
    // Each click below takes the next queued reply: "0" shows the error, "2" does nothing, an HTTP
    // 503 shows a message naming the status, and "1" accepts.
    ui::TForm10 window(context_, nullptr);
    Reply("<RequestBackup><isSuccess>0</isSuccess><error>No backup folder.</error></RequestBackup>");
    window.BitBtn2Click();
    EXPECT_EQ(LastTarget(), "POST /RequestBackup HTTP/1.0");
    EXPECT_EQ(LastBody(), "<RequestBackup><sessionid>s1</sessionid></RequestBackup>");
    EXPECT_EQ(dialogs_.Texts(), QStringList{"No backup folder."});
    EXPECT_EQ(window.result(), 0);
    Reply("<RequestBackup><isSuccess>2</isSuccess></RequestBackup>");
    window.BitBtn2Click();
    EXPECT_EQ(window.result(), 0);
    server_.Enqueue(ScriptedReply::Http(503, "Service Unavailable", "busy"));
    window.BitBtn2Click();
    ASSERT_EQ(dialogs_.shown.size(), 2u);
    EXPECT_TRUE(dialogs_.shown[1].text.contains("503")) << dialogs_.shown[1].text.toStdString();
    EXPECT_EQ(window.result(), 0);
    Reply("<RequestBackup><isSuccess>1</isSuccess><name>books-1</name></RequestBackup>");
    window.BitBtn2Click();
    EXPECT_EQ(window.result(), QDialog::Accepted);
}

// A backup that keeps the service busy longer than any silence limit is waited for, and the
// window shows that it is working meanwhile.
TEST_F(AdminRepliesTest, ABackupOutlastsTheSilenceLimitShowingThatItWorks) {
    // The limit is 300 ms while the reply is held for 1500 ms, so the backup must wait well past
    // the limit.
    ShortSilenceLimit();
    ui::TForm10 window(context_, nullptr);
    EXPECT_EQ(window.Bar()->maximum(), 100);
    server_.Enqueue(ScriptedReply::Xml("<RequestBackup><isSuccess>1</isSuccess></RequestBackup>").After(1500ms));
    bool sawWorking = false;
    QTimer look;
    look.setSingleShot(true);
    // The single-shot timer fires at 700 ms, while BitBtn2Click is still waiting for the reply; it
    // checks that the bar is busy (minimum and maximum both 0), the note is shown and the start
    // button is disabled.
    QObject::connect(&look, &QTimer::timeout, [&] {
        sawWorking = window.Bar()->minimum() == 0 && window.Bar()->maximum() == 0 &&
                     window.Note()->text() == "Making the backup..." &&
                     !window.findChild<QPushButton*>("BitBtn2")->isEnabled();
    });
    look.start(700);
    window.BitBtn2Click();
    EXPECT_TRUE(sawWorking);
    EXPECT_TRUE(dialogs_.shown.empty()) << dialogs_.Texts().join("|").toStdString();
    EXPECT_EQ(window.result(), QDialog::Accepted);
    // Once the reply arrives, the bar, the note and the button are all set back.
    EXPECT_EQ(window.Bar()->maximum(), 100);
    EXPECT_EQ(window.Note()->text(), "");
    EXPECT_TRUE(window.findChild<QPushButton*>("BitBtn2")->isEnabled());
}

TEST_F(AdminRepliesTest, ARestoreOutlastsTheSilenceLimitShowingThatItWorks) {
    Reply("<GetBackups><isSuccess>1</isSuccess><Backups>" + Backup("b", "d") + "</Backups></GetBackups>");
    ui::TForm11 window(context_, nullptr);
    // The window is shown so that the bar's visibility means something.
    window.show();
    // The limit is shortened only after the opening list has loaded.
    ShortSilenceLimit();
    window.List()->item(0)->setSelected(true);
    server_.Enqueue(ScriptedReply::Xml("<RequestRestore><isSuccess>0</isSuccess><error>Late.</error></RequestRestore>")
                        .After(1500ms));
    bool sawWorking = false;
    QTimer look;
    look.setSingleShot(true);
    QObject::connect(&look, &QTimer::timeout,
                     [&] { sawWorking = window.Bar()->isVisible() && window.Bar()->maximum() == 0; });
    look.start(700);
    EXPECT_FALSE(window.Bar()->isVisible());
    window.BitBtn1Click();
    EXPECT_TRUE(sawWorking);
    EXPECT_EQ(dialogs_.Texts(), QStringList{"Late."});
    // The bar is hidden again once the late refusal has been shown.
    EXPECT_FALSE(window.Bar()->isVisible());

    // An ordinary call still gives up after the silence limit.
    server_.Enqueue(ScriptedReply::Xml("<GetBackups><isSuccess>1</isSuccess></GetBackups>").After(1500ms));
    dialogs_.Clear();
    ui::TForm11 list(context_, nullptr);
    ASSERT_EQ(dialogs_.shown.size(), 1u);
    EXPECT_TRUE(dialogs_.shown[0].text.contains("did not answer within")) << dialogs_.shown[0].text.toStdString();
}

}  // namespace
