/*
 * Shows the chart of accounts as a tree in a small dialog so the user can pick one account. The
 * tree is filled from the service when the dialog is built, with a status bar under it. A double
 * click, or Enter released in the tree, runs TreeView1DblClick. That method stores the current
 * account's caption, code and name, and closes the dialog when the node has no sub-accounts.
 * ShowAccountPicker runs the dialog through the context's runModal and then reads Result while the
 * dialog object still exists.
 */
#include "ui/accounts/Acclistformf.hpp"

#include <QKeyEvent>
#include <QStatusBar>
#include <QVBoxLayout>

#include "app/AccountList.hpp"
#include "ui/accounts/AccountTree.hpp"
#include "ui/common/Theme.hpp"

namespace ui {
namespace {

QString FromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

TForm5::TForm5(AppContext& context, QWidget* owner) : QDialog(owner), context_(context) {
    setObjectName(QStringLiteral("TForm5"));
    setWindowTitle(QStringLiteral("Accounts List"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Drop: this model's Record and FindId return nothing, so the picker reads only the display
    // captions.
    TreeView1 = new AccountTreeView(NodeRecords::Drop, this);
    TreeView1->setObjectName(QStringLiteral("TreeView1"));
    theme::SetStyleSheet(TreeView1, QStringLiteral("QTreeView { background: {cream}; }"));
    layout->addWidget(TreeView1, 1);
    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    layout->addWidget(StatusBar1);
    resize(300, 335);

    connect(TreeView1, &QTreeView::doubleClicked, this, [this] { TreeView1DblClick(); });
    // The view's events pass through eventFilter first, which is how Enter reaches the same
    // handler as a double click.
    TreeView1->installEventFilter(this);
    // The result is not checked: on a refusal or failure the dialog still opens, showing the root
    // alone or the accounts read before the failure.
    LoadAccountTree(context_, this, *TreeView1);
}

bool TForm5::eventFilter(QObject* watched, QEvent* event) {
    if (watched == TreeView1 && event->type() == QEvent::KeyRelease) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // The event is handed on to QDialog::eventFilter instead of being consumed, so the view
        // still gets its key release.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) TreeView1DblClick();
    }
    return QDialog::eventFilter(watched, event);
}

void TForm5::TreeView1DblClick() {
    const QModelIndex node = TreeView1->currentIndex();
    if (!node.isValid()) return;
    // The root is the chart itself, not an account: it opens and closes but is never chosen.
    if (node.parent().isValid()) {
        // The choice fields are written only for account nodes, so choosing the root later keeps
        // the earlier choice.
        chosenCaption_ = node.data().toString();
        const std::string caption = chosenCaption_.toStdString();
        chosenCode_ = FromUtf8(app::CaptionCode(caption));
        chosenName_ = FromUtf8(app::CaptionName(caption));
        chosen_ = true;
    }
    // An account with sub-accounts is recorded but leaves the dialog open. In an empty chart the
    // root has no children, so choosing it closes the dialog with nothing chosen.
    if (!TreeView1->model()->hasChildren(node)) accept();
}

std::optional<AccountChoice> TForm5::Result() const {
    // If a choice was made but no node is current any longer, this still returns nothing.
    if (!chosen_ || !TreeView1->currentIndex().isValid()) return std::nullopt;
    return AccountChoice{chosenCode_, chosenName_};
}

std::optional<AccountChoice> ShowAccountPicker(AppContext& context, QWidget* owner) {
    // The picker lives on the stack, so Result must be read before this function returns.
    TForm5 picker(context, owner);
    context.runModal(picker);
    return picker.Result();
}

}  // namespace ui
