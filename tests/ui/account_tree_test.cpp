// The account tree, the name lookup and the account picker over crafted chart replies.
#include <QAbstractItemModelTester>
#include <QKeyEvent>
#include <QTest>

#include "tests/ui/account_test_support.hpp"
#include "tests/ui/client_fixture.hpp"
#include "ui/accounts/AccountTree.hpp"
#include "ui/accounts/Acclistformf.hpp"
#include "ui/common/Artwork.hpp"
#include "wire/error.hpp"
#include "wire/reply.hpp"

namespace {

using test_support::ChartAccount;
using test_support::ClientFixture;
using test_support::ExpandedNodes;
using test_support::Node;
using test_support::ScriptedReply;
using test_support::Shape;

// Wraps a body in the reply's outer element, so each test builds only the part it varies.
std::string Chart(const std::string& body) { return "<GetChartOfAccounts>" + body + "</GetChartOfAccounts>"; }

// The plain successful reply: isSuccess 1 and a single Accounts container.
std::string Ok(const std::string& accounts) {
    return Chart("<isSuccess>1</isSuccess><Accounts>" + accounts + "</Accounts>");
}

// Shares the scripted server, the context and the recorded dialogs of ClientFixture. tree_ keeps a
// record per node and picker_ drops them, the two modes the tests below compare.
class AccountTreeTest : public ClientFixture {
protected:
    // Queues exactly one reply before loading, because each load sends one request. The result is
    // true only when the load showed no message, as FailuresKeepWhatWasBuiltBefore checks case by
    // case.
    bool Load(const std::string& reply) {
        server_.Enqueue(ScriptedReply::Xml(reply));
        return ui::LoadAccountTree(context_, nullptr, tree_);
    }
    // QIcon has no equality, so callers compare the cacheKey of what this returns.
    static QIcon Icon(const QModelIndex& node) { return node.data(Qt::DecorationRole).value<QIcon>(); }
    ui::AccountTreeView tree_{ui::NodeRecords::Keep};
    ui::AccountTreeView picker_{ui::NodeRecords::Drop};
};

// A pcode counts reply positions, with the root at 0 and accounts from 1 on, across every Accounts
// container. Here Liabilities is 1, Assets 2, Bank 3 and Cash 4, so Bank and Cash hang under
// Assets and Till under Cash.
TEST_F(AccountTreeTest, BuildsInReplyOrderAcrossContainersAndOpensOneLevel) {
    data_.SetSessionId("s-1");
    EXPECT_TRUE(Load(Chart("<isSuccess>1</isSuccess><Accounts>" + ChartAccount(1, 0, "2", "Liabilities", "Liability") +
                           ChartAccount(2, 0, "1", "Assets", "Asset", "Things we own") + "</Accounts><Accounts>" +
                           ChartAccount(3, 2, "1-2", "Bank") + ChartAccount(4, 2, "1-1", "Cash") +
                           ChartAccount(5, 4, "1-1-1", "Till") + "</Accounts>")));
    // Each caption is the code, a dash and the name. Siblings keep reply order, so Bank stays
    // ahead of Cash although its code sorts after it.
    EXPECT_EQ(Shape(tree_), (QStringList{"Chart of Accounts", "  2 - Liabilities", "  1 - Assets", "    1-2 - Bank",
                                         "    1-1 - Cash", "      1-1-1 - Till"}));
    // After a load only the root is open, one level deep.
    EXPECT_EQ(ExpandedNodes(tree_), QStringList{"Chart of Accounts"});
    EXPECT_TRUE(dialogs_.shown.empty());
    // The session id set on data_ is what the request body carries.
    const auto request = server_.Requests().at(0);
    EXPECT_EQ(request.requestLine, "POST /GetChartOfAccounts HTTP/1.0");
    EXPECT_EQ(request.body, "<GetChartOfAccounts><sessionid>s-1</sessionid></GetChartOfAccounts>");

    // A Keep tree stores the whole account on each node, including its id as text and its
    // description.
    const auto assets = ui::NodeRecord(Node(tree_, "1 - Assets"));
    ASSERT_TRUE(assets);
    EXPECT_EQ(assets->acctype, "Asset");
    EXPECT_EQ(assets->description, "Things we own");
    EXPECT_EQ(assets->id, "2");
    EXPECT_FALSE(ui::NodeRecord(tree_.Root()));  // the root is no account
}

// Drop mode builds the same captions but keeps no record, and no folder icon on any node, the root
// included.
TEST_F(AccountTreeTest, PickerTreeKeepsCaptionsOnly) {
    server_.Enqueue(ScriptedReply::Xml(Ok(ChartAccount(1, 0, "1", "Assets"))));
    EXPECT_TRUE(ui::LoadAccountTree(context_, nullptr, picker_));
    EXPECT_EQ(Shape(picker_), (QStringList{"Chart of Accounts", "  1 - Assets"}));
    EXPECT_FALSE(ui::NodeRecord(Node(picker_, "1 - Assets")));
    EXPECT_TRUE(Icon(Node(picker_, "1 - Assets")).isNull());
    EXPECT_TRUE(Icon(picker_.Root()).isNull());
}

// The view is shown first, since the icons follow the view's expansion state.
TEST_F(AccountTreeTest, NodeFoldersFollowExpansion) {
    tree_.show();
    EXPECT_TRUE(Load(Ok(ChartAccount(1, 0, "1", "Assets") + ChartAccount(2, 1, "1-1", "Cash"))));
    const qint64 open = ui::artwork::AccountNodeIcon(true).cacheKey();
    const qint64 closed = ui::artwork::AccountNodeIcon(false).cacheKey();
    // Without this check, equal icons would let every comparison below pass whatever the expansion
    // state.
    ASSERT_NE(open, closed);
    const QModelIndex assets = Node(tree_, "1 - Assets");
    EXPECT_EQ(Icon(tree_.Root()).cacheKey(), open);
    EXPECT_EQ(Icon(assets).cacheKey(), closed);
    tree_.expandAll();
    EXPECT_EQ(Icon(assets).cacheKey(), open);
    tree_.collapseAll();
    // Collapsing the root flips its icon too; it starts open only because a load expands it.
    EXPECT_EQ(Icon(tree_.Root()).cacheKey(), closed);
}

// A second load leaves nothing of the first, even where the two replies use the same id.
TEST_F(AccountTreeTest, ReloadReplacesTheWholeTree) {
    EXPECT_TRUE(Load(Ok(ChartAccount(1, 0, "1", "Assets"))));
    EXPECT_TRUE(Load(Ok(ChartAccount(1, 0, "7", "Other"))));
    EXPECT_EQ(Shape(tree_), (QStringList{"Chart of Accounts", "  7 - Other"}));
}

// What stops a load, and what the tree holds afterwards.
TEST_F(AccountTreeTest, FailuresKeepWhatWasBuiltBefore) {
    // good builds Assets at position 1 and Cash at 2, so a failing account after it is at position
    // 3.
    const std::string good = ChartAccount(1, 0, "1", "Assets") + ChartAccount(2, 1, "1-1", "Cash");
    const QStringList built{"Chart of Accounts", "  1 - Assets", "    1-1 - Cash"};
    const QStringList rootAlone{"Chart of Accounts"};
    // A sentinel: the case expects a message but its text is not compared.
    const QString anyMessage = QStringLiteral("*");
    struct Case {
        const char* name;
        ScriptedReply reply;
        QStringList shape;
        bool rootOpen;
        std::optional<QString> message;  // shown with the failure display
    } cases[] = {
        {"parent later in the reply",
         ScriptedReply::Xml(Ok(good + ChartAccount(3, 4, "1-2", "Early") + ChartAccount(4, 1, "1-3", "Late"))), built,
         false, "Account \"1-2\" names the parent position 4, which does not come before it (positions 0 to 2)."},
        {"empty account name",
         ScriptedReply::Xml(Ok(good + ChartAccount(3, 1, "1-2", "") + ChartAccount(4, 1, "1-3", "X"))), built, false,
         "Element \"accname\" is empty."},
        {"parent not a number",
         ScriptedReply::Xml(Ok(good + "<Account><id>3</id><pcode>one</pcode><acccode>9</acccode>"
                                      "<accname>N</accname><acctype>T</acctype></Account>")),
         built, false, "Account \"9\" names its parent \"one\", which is not a whole number."},
        {"refusal", ScriptedReply::Xml(Chart("<isSuccess>0</isSuccess><error>Session expired</error><Accounts>" + good +
                                             "</Accounts>")),
         rootAlone, true, "Session expired"},
        {"word for success", ScriptedReply::Xml(Chart("<isSuccess>yes</isSuccess><Accounts>" + good + "</Accounts>")),
         built, true, std::nullopt},
        {"no Accounts element", ScriptedReply::Xml(Chart("<isSuccess>1</isSuccess>" + good)), rootAlone, true,
         std::nullopt},
        {"no isSuccess", ScriptedReply::Xml(Chart("<Accounts>" + good + "</Accounts>")), rootAlone, false,
         "Element \"isSuccess\" is missing."},
        {"server error", ScriptedReply::Http(500, "Internal Server Error", "oops"), rootAlone, false, anyMessage},
    };
    // tree_ is reused across cases. A rootAlone shape after a case that built accounts shows that
    // each load first resets the tree to the root.
    for (auto& c : cases) {
        dialogs_.Clear();
        server_.Enqueue(c.reply);
        // In "parent later", Early at position 3 names 4, past the last built position 2. The load
        // stops there, and Late is never added although its parent is valid.
        const bool complete = ui::LoadAccountTree(context_, nullptr, tree_);
        EXPECT_EQ(Shape(tree_), c.shape) << c.name;
        // The root stays closed when a load stops partway. It is open after a refusal, a "yes"
        // success word or a missing Accounts element.
        EXPECT_EQ(tree_.isExpanded(tree_.Root()), c.rootOpen) << c.name;
        // A load counts as complete exactly when it showed no message.
        EXPECT_EQ(complete, !c.message) << c.name;
        EXPECT_EQ(dialogs_.shown.size(), c.message ? 1u : 0u) << c.name;
        // The emptiness guard keeps [0] in range when the size check above has already failed.
        if (c.message && *c.message != anyMessage && !dialogs_.shown.empty()) {
            EXPECT_EQ(dialogs_.shown[0].text, *c.message) << c.name;
            EXPECT_EQ(dialogs_.shown[0].caption, "Quillmark");
        }
    }
}

// Code "1" comes twice and the later name wins. The third account has no id or pcode, and the
// second names position 9. Neither stops the lookup, which reads only the code and the name.
TEST_F(AccountTreeTest, LookupKeepsTheLaterNameOfADuplicateCode) {
    server_.Enqueue(ScriptedReply::Xml(Ok(ChartAccount(1, 0, "1", "Assets") + ChartAccount(2, 9, "1", "Property") +
                                          "<Account><acccode>2</acccode><accname>Debts</accname></Account>")));
    // Client::Shared sends the User-Agent checked at the end; the default client, used in the next
    // test, does not.
    const auto lookup = ui::LoadAccountNameLookup(context_, nullptr, ui::Client::Shared);
    EXPECT_EQ(lookup, (app::AccountNameLookup{{"1", "Property"}, {"2", "Debts"}}));
    EXPECT_TRUE(dialogs_.shown.empty());
    EXPECT_EQ(server_.Requests().at(0).Header("User-Agent"), "Mozilla/3.0");
}

// The first reply stops at the empty code, so "Later" never enters the map. The second is a
// refusal, and it yields an empty map even though it lists an account.
TEST_F(AccountTreeTest, LookupFailuresAreShownAndKeepEarlierEntries) {
    server_.Enqueue(ScriptedReply::Xml(Ok(ChartAccount(1, 0, "1", "Assets") +
                                          "<Account><acccode></acccode><accname>X</accname></Account>" +
                                          ChartAccount(3, 0, "3", "Later"))));
    server_.Enqueue(ScriptedReply::Xml(Chart("<isSuccess>0</isSuccess><error>No chart for you</error><Accounts>" +
                                             ChartAccount(1, 0, "1", "Assets") + "</Accounts>")));
    EXPECT_EQ(ui::LoadAccountNameLookup(context_, nullptr), (app::AccountNameLookup{{"1", "Assets"}}));
    EXPECT_TRUE(ui::LoadAccountNameLookup(context_, nullptr).empty());
    // One message per failed lookup, in call order.
    EXPECT_EQ(dialogs_.Texts(), (QStringList{"Element \"acccode\" is empty.", "No chart for you"}));
    EXPECT_NE(server_.Requests().at(0).Header("User-Agent"), "Mozilla/3.0");
}

// Warnings Qt logs while one lives: what QAbstractItemModelTester reports in its Warning mode.
class LoggedWarnings {
public:
    // Only one instance can record at a time, since current_ is a single static pointer.
    LoggedWarnings() : previous_(qInstallMessageHandler(&Record)) { current_ = this; }
    ~LoggedWarnings() {
        // Restoring the earlier handler before clearing current_ stops Record from being reached
        // after destruction.
        qInstallMessageHandler(previous_);
        current_ = nullptr;
    }
    QStringList texts;

private:
    static void Record(QtMsgType type, const QMessageLogContext&, const QString& text) {
        // Keeps warnings, critical and fatal messages. Recorded messages are not passed on to the
        // earlier handler.
        if (current_ && type != QtDebugMsg && type != QtInfoMsg) current_->texts << text;
    }
    static inline LoggedWarnings* current_ = nullptr;
    QtMessageHandler previous_;
};

// Fill takes a shared const document, so each reply is parsed into one.
std::shared_ptr<const pugi::xml_document> Parsed(const std::string& reply) {
    return std::make_shared<const pugi::xml_document>(wire::ParseXml(reply));
}

// Qt's model checks over every way the chart changes: a fill whose children come interleaved in
// the reply, a fill that stops at a broken account, a refill and an emptying; with and without a
// view asking for folders.
TEST(AccountTreeModel, KeepsQtsModelContractThroughEveryChange) {
    // Children of Assets and Debts alternate in the reply. The tree must still group them under
    // their parents in reply order: Cash before Bank, and Till under Cash at position 3.
    const std::string interleaved = ChartAccount(1, 0, "1", "Assets") + ChartAccount(2, 0, "2", "Debts") +
                                    ChartAccount(3, 1, "1-1", "Cash") + ChartAccount(4, 2, "2-1", "Loan") +
                                    ChartAccount(5, 1, "1-2", "Bank") + ChartAccount(6, 3, "1-1-1", "Till");
    ui::AccountTreeView view(ui::NodeRecords::Keep);
    ui::AccountTreeModel bare(ui::NodeRecords::Drop);
    // Runs once with the model a view is showing and once with a model that no view shows.
    for (ui::AccountTreeModel* chart : {&view.Chart(), &bare}) {
        LoggedWarnings warnings;
        // Warning mode reports broken rules through Qt's log, which LoggedWarnings collects
        // instead of aborting.
        QAbstractItemModelTester tester(chart, QAbstractItemModelTester::FailureReportingMode::Warning);
        EXPECT_EQ(chart->rowCount(), 0);  // nothing before the first load
        chart->Fill(Parsed(Ok(interleaved)));
        EXPECT_EQ(Shape(*chart), (QStringList{"Chart of Accounts", "  1 - Assets", "    1-1 - Cash",
                                            "      1-1-1 - Till", "    1-2 - Bank", "  2 - Debts", "    2-1 - Loan"}));
        view.expandAll();
        // Lost at position 7 names 9, beyond every earlier position, so Fill throws there and
        // Never is not added.
        EXPECT_THROW(chart->Fill(Parsed(Ok(interleaved + ChartAccount(7, 9, "9", "Lost") +
                                           ChartAccount(8, 1, "1-3", "Never")))),
                     wire::WireError);
        // What was inserted before the throw stays: both top accounts and Debts's Loan.
        const QModelIndex root = chart->index(0, 0);
        ASSERT_EQ(chart->rowCount(root), 2);
        EXPECT_EQ(chart->rowCount(chart->index(1, 0, root)), 1);  // Debts still holds its loan
        chart->Fill(Parsed(Ok(ChartAccount(1, 0, "7", "Other"))));
        EXPECT_EQ(chart->rowCount(chart->index(0, 0)), 1);
        // Clearing keeps the root row with its caption and drops all its children.
        chart->Clear();
        EXPECT_EQ(chart->rowCount(), 1);
        EXPECT_EQ(chart->rowCount(chart->index(0, 0)), 0);
        EXPECT_EQ(chart->data(chart->index(0, 0)).toString(), ui::kChartRootCaption);
        // Any broken model rule anywhere in the sequence fails here, with the tester's messages
        // shown.
        EXPECT_TRUE(warnings.texts.isEmpty()) << warnings.texts.join('\n').toStdString();
    }
}

// After a save the chart window finds the account it showed by its id, as the tree shows it.
TEST(AccountTreeModel, FindsAnAccountByItsId) {
    ui::AccountTreeModel chart(ui::NodeRecords::Keep);
    // Id 7 is used twice: Loan comes earlier in the reply, Cash later and first in display order.
    chart.Fill(Parsed(Ok(ChartAccount(1, 0, "1", "Assets") + ChartAccount(2, 0, "2", "Debts") +
                         ChartAccount(7, 2, "2-1", "Loan") + ChartAccount(7, 1, "1-1", "Cash"))));
    struct Case {
        long long id;
        QString caption;  // empty: no node
    } cases[] = {{2, "2 - Debts"}, {1, "1 - Assets"}, {7, "1-1 - Cash"}, {9, ""}, {0, ""}};
    for (const auto& c : cases) {
        EXPECT_EQ(chart.FindId(c.id).data().toString(), c.caption) << c.id;
    }
    // A Drop model stores no ids, so even an id it loaded cannot be found.
    ui::AccountTreeModel captionsOnly(ui::NodeRecords::Drop);
    captionsOnly.Fill(Parsed(Ok(ChartAccount(1, 0, "1", "Assets"))));
    EXPECT_FALSE(captionsOnly.FindId(1).isValid());
}

class AccountPickerTest : public ClientFixture {
protected:
    // Opens the picker through PickAccount over a small chart; `use` plays the user while it is
    // shown.
    std::optional<ui::AccountChoice> Pick(const std::function<void(ui::TForm5&, ui::AccountTreeView&)>& use,
                                          const std::string& chart = kChart) {
        server_.Enqueue(ScriptedReply::Xml(chart));
        // The fixture calls onModal_ when a dialog runs modally. The test plays the user, and the
        // dialog's own result becomes the modal result.
        onModal_ = [&](QDialog& dialog) {
            auto& picker = dynamic_cast<ui::TForm5&>(dialog);
            use(picker, *picker.Tree());
            return picker.result();
        };
        // PickAccount loads the chart from the queued reply and then opens the picker.
        return ui::PickAccount(context_, nullptr);
    }
    // "11 02" carries a blank, to check how the picker cuts the code from a caption.
    static inline const std::string kChart = Ok(ChartAccount(1, 0, "11", "Assets") +
                                                ChartAccount(2, 1, "1101", "Cash in hand") +
                                                ChartAccount(3, 1, "11 02", "Odd code"));
};

// Only the leaf accepts the dialog, and modalWindows_ shows the picker was the one modal window.
TEST_F(AccountPickerTest, LeafChosenByDoubleClickClosesWithCodeAndName) {
    bool closed = false;
    const auto choice = Pick([&](ui::TForm5& picker, ui::AccountTreeView& tree) {
        EXPECT_EQ(picker.windowTitle(), "Accounts List");
        EXPECT_EQ(ExpandedNodes(tree), QStringList{"Chart of Accounts"});
        picker.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&picker));
        const QModelIndex leaf = Node(tree, "1101 - Cash in hand");
        tree.expandAll();
        QCoreApplication::processEvents();
        // What a window system delivers for a double click: a click, a press, the double click.
        const QPoint at = tree.visualRect(leaf).center();
        QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, at);
        QTest::mousePress(tree.viewport(), Qt::LeftButton, {}, at, 1);
        QTest::mouseDClick(tree.viewport(), Qt::LeftButton, {}, at, 1);
        QTest::mouseRelease(tree.viewport(), Qt::LeftButton, {}, at, 1);
        closed = picker.result() == QDialog::Accepted;
    });
    EXPECT_TRUE(closed);
    ASSERT_TRUE(choice);
    EXPECT_EQ(choice->code, "1101");
    EXPECT_EQ(choice->name, "Cash in hand");
    EXPECT_EQ(modalWindows_, QStringList{"TForm5"});
}

// Releasing Enter on a group records it as the choice without closing the picker, and the choice
// still comes back after the dialog ends.
TEST_F(AccountPickerTest, EnterReleasedOnAGroupChoosesItButStaysOpen) {
    const auto choice = Pick([](ui::TForm5& picker, ui::AccountTreeView& tree) {
        tree.setCurrentIndex(Node(tree, "11 - Assets"));
        QTest::keyRelease(&tree, Qt::Key_Return);
        EXPECT_NE(picker.result(), QDialog::Accepted);
    });
    ASSERT_TRUE(choice);
    EXPECT_EQ(choice->code, "11");
    EXPECT_EQ(choice->name, "Assets");
}

// Each case opens a fresh picker over kChart. A nullopt code means PickAccount returns no choice.
TEST_F(AccountPickerTest, ResultCases) {
    struct Case {
        const char* name;
        std::function<void(ui::TForm5&, ui::AccountTreeView&)> use;
        std::optional<QString> code;
    } cases[] = {
        {"closed without choosing",
         [](ui::TForm5&, ui::AccountTreeView& tree) { tree.setCurrentIndex(Node(tree, "11 - Assets")); }, std::nullopt},
        {"nothing current", [](ui::TForm5& picker, ui::AccountTreeView&) { picker.TreeView1DblClick(); }, std::nullopt},
        {"the root opens but is no account",
         [](ui::TForm5& picker, ui::AccountTreeView& tree) {
             // The root can be made current but gives no choice and does not close the picker.
             tree.setCurrentIndex(tree.Root());
             picker.TreeView1DblClick();
             EXPECT_NE(picker.result(), QDialog::Accepted);
         },
         std::nullopt},
        {"chosen, then no node current",
         [](ui::TForm5& picker, ui::AccountTreeView& tree) {
             // Choosing the group records it, but clearing the current node afterwards leaves no
             // choice when the picker closes.
             tree.setCurrentIndex(Node(tree, "11 - Assets"));
             picker.TreeView1DblClick();
             tree.setCurrentIndex(QModelIndex());
         },
         std::nullopt},
        {"a code with a blank",
         [](ui::TForm5& picker, ui::AccountTreeView& tree) {
             // The expected code is "11": the code is cut at the first blank of the caption.
             tree.setCurrentIndex(Node(tree, "11 02 - Odd code"));
             picker.TreeView1DblClick();
         },
         QString("11")},
    };
    for (auto& c : cases) {
        const auto choice = Pick(c.use);
        EXPECT_EQ(choice.has_value(), c.code.has_value()) << c.name;
        if (choice && c.code) {
            EXPECT_EQ(choice->code, *c.code) << c.name;
        }
    }
}

// Cash names position 5, past the two that exist, so the load stops after Assets, shows one
// message and still opens the picker.
TEST_F(AccountPickerTest, OpensWithWhatABrokenChartLeft) {
    const auto choice = Pick(
        [](ui::TForm5& picker, ui::AccountTreeView& tree) {
            EXPECT_EQ(Shape(tree), (QStringList{"Chart of Accounts", "  11 - Assets"}));
            tree.setCurrentIndex(Node(tree, "11 - Assets"));
            picker.TreeView1DblClick();
            EXPECT_EQ(picker.result(), QDialog::Accepted);  // no sub-account made it into the tree
        },
        Ok(ChartAccount(1, 0, "11", "Assets") + ChartAccount(2, 5, "1101", "Cash in hand")));
    // The single message is the one from the broken load.
    EXPECT_EQ(dialogs_.shown.size(), 1u);
    ASSERT_TRUE(choice);
    EXPECT_EQ(choice->code, "11");
}

}  // namespace
