/*
 * Implements TForm12, a dialog with the account tree above a stack of three pages: the selected
 * account's details, a create page and a change page. Selecting a node records the current
 * account's code, name part, type and id, and fills the display page. Create and Change copy these
 * into targetId_ and their page's boxes, and each Save builds a request through app and sends it
 * with Send. After an accepted save the tree is reloaded (reloading_ keeps the rebuild from
 * changing the current account), the display boxes are refreshed from the new tree, and the
 * display page returns.
 */
#include "ui/accounts/Accchartformf.hpp"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QStackedWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include "app/AccountRequests.hpp"
#include "ui/accounts/AccountTree.hpp"
#include "ui/common/Artwork.hpp"
#include "ui/common/SaveKey.hpp"
#include "ui/common/UnsavedInput.hpp"
#include "ui/common/Theme.hpp"
#include "wire/success.hpp"

namespace ui {
namespace {

using artwork::AccountTool;

// The root variant of the create page is keyed to the first word of the root's caption.
const QString kRootCode = QStringLiteral("Chart");

void SetEditable(QLineEdit* box, bool editable) {
    box->setReadOnly(!editable);
    theme::SetStyleSheet(box, editable ? QStringLiteral("background: {base};") : QStringLiteral("background: {cream};"));
}

// A labelled box in a two-column grid of label / box pairs.
QLineEdit* AddBox(QGridLayout* grid, int row, int column, const char* name, const QString& label, bool editable,
                  int boxColumns = 1) {
    // Both widgets are parented to the grid's widget. Logical column c uses grid column 2c for the
    // label and 2c+1 for the box, so column 1 uses grid columns 2 and 3, and a box spanning 3 from
    // column 0 covers grid columns 1 to 3.
    auto* parent = grid->parentWidget();
    auto* caption = new QLabel(label, parent);
    auto* box = new QLineEdit(parent);
    box->setObjectName(QString::fromLatin1(name));
    SetEditable(box, editable);
    caption->setBuddy(box);
    grid->addWidget(caption, row, column * 2);
    grid->addWidget(box, row, column * 2 + 1, 1, boxColumns);
    return box;
}

QLabel* AddTitle(QGridLayout* grid, const QString& text) {
    auto* title = new QLabel(text, grid->parentWidget());
    QFont font = title->font();
    font.setBold(true);
    font.setPointSize(font.pointSize() + 2);
    title->setFont(font);
    // The title spans all four grid columns of row 0, so the pages place their boxes from row 1
    // down.
    grid->addWidget(title, 0, 0, 1, 4);
    return title;
}

QPushButton* AddButton(QHBoxLayout* band, QWidget* parent, const char* name, const QString& caption) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setAutoDefault(false);  // Enter in a box must neither save nor cancel by surprise
    band->addWidget(button);
    return button;
}

// toStdString converts to UTF-8, and FromUtf8 reads UTF-8 back; its explicit size means the view
// need not be zero-terminated.
std::string Utf8(const QLineEdit* box) { return box->text().toStdString(); }

QString FromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

TForm12::TForm12(AppContext& context, QWidget* owner) : QDialog(owner), context_(context) {
    setObjectName(QStringLiteral("TForm12"));
    setWindowTitle(QStringLiteral("Chart of Accounts"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* bar = new QToolBar(this);
    BuildToolBar(bar);
    layout->addWidget(bar);

    TreeView1 = new AccountTreeView(NodeRecords::Keep, this);
    TreeView1->setObjectName(QStringLiteral("TreeView1"));
    QFont font(QStringLiteral("Liberation Serif"));
    font.setStyleHint(QFont::Serif);
    font.setBold(true);
    TreeView1->setFont(font);
    layout->addWidget(TreeView1, 1);
    BuildPopupMenu();

    PageControl1 = new QStackedWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    PageControl1->setFixedHeight(174);
    // Insertion order gives the indexes 0, 1 and 2 that the Page enum names. ShowPage and
    // CurrentPage pass these values straight through, so the order must match.
    PageControl1->addWidget(BuildDisplayPage());
    PageControl1->addWidget(BuildCreatePage());
    PageControl1->addWidget(BuildChangePage());
    layout->addWidget(PageControl1);
    resize(575, 451);

    // The selection signal is connected before FormCreate loads the tree. That first load still
    // changes nothing, because ReloadTree sets reloading_.
    connect(TreeView1->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) { TreeView1Change(current); });
    FormCreate();
}

void TForm12::BuildToolBar(QToolBar* bar) {
    bar->setObjectName(QStringLiteral("ToolBar1"));
    bar->setIconSize(QSize(24, 24));
    // Each action shows its hint as both text and tooltip and calls a member handler. Exit passes
    // &QDialog::reject, but reject is virtual, so TForm12::reject and its unsaved-input check run.
    auto add = [&](const char* name, const QIcon& icon, const QString& hint, void (TForm12::*handler)()) {
        QAction* action = bar->addAction(icon, hint);
        action->setObjectName(QString::fromLatin1(name));
        action->setToolTip(hint);
        connect(action, &QAction::triggered, this, handler);
    };
    add("ToolButton1", artwork::AccountToolIcon(AccountTool::Create),
        QStringLiteral("Create New Account Under selected account"), &TForm12::ToolButton1Click);
    bar->addSeparator();
    add("ToolButton3", artwork::AccountToolIcon(AccountTool::Change), QStringLiteral("Change Selected Account"),
        &TForm12::ToolButton3Click);
    bar->addSeparator();
    add("ToolButton7", artwork::AccountToolIcon(AccountTool::ExpandAll), QStringLiteral("Expand All"),
        &TForm12::ToolButton7Click);
    add("ToolButton6", artwork::AccountToolIcon(AccountTool::CollapseAll), QStringLiteral("Collapse All"),
        &TForm12::ToolButton6Click);
    bar->addSeparator();
    add("ToolButton9", artwork::ToolIcon(artwork::Tool::Exit), QStringLiteral("Exit"), &QDialog::reject);
}

void TForm12::BuildPopupMenu() {
    // The menu is owned by the tree view and offers the same handlers as the toolbar, except Exit.
    PopupMenu1 = new QMenu(TreeView1);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    auto add = [&](const char* name, const QString& text, void (TForm12::*handler)()) {
        QAction* action = PopupMenu1->addAction(text);
        action->setObjectName(QString::fromLatin1(name));
        connect(action, &QAction::triggered, this, handler);
    };
    add("Createnewaccount1", QStringLiteral("Create new Account"), &TForm12::ToolButton1Click);
    PopupMenu1->addSeparator();
    add("ChangeSelectedAccount1", QStringLiteral("Change Selected Account"), &TForm12::ToolButton3Click);
    PopupMenu1->addSeparator();
    add("ExpandAll1", QStringLiteral("Expand All"), &TForm12::ToolButton7Click);
    add("CollapseAll1", QStringLiteral("Collapse All"), &TForm12::ToolButton6Click);
    TreeView1->setContextMenuPolicy(Qt::CustomContextMenu);
    // The request reports a position relative to the viewport, so the position is mapped from the
    // viewport, not the view, to screen coordinates.
    connect(TreeView1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu1->popup(TreeView1->viewport()->mapToGlobal(at)); });
}

QWidget* TForm12::BuildDisplayPage() {
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("TabSheet1"));
    auto* grid = new QGridLayout(page);
    AddTitle(grid, QStringLiteral("Chart of Accounts"));
    grid->addWidget(new QLabel(QStringLiteral("(Select an account in the chart to view its details)"), page), 1, 0, 1, 4);
    acccodedisp = AddBox(grid, 2, 0, "acccodedisp", QStringLiteral("Account Code"), false);
    acctypedisp = AddBox(grid, 2, 1, "acctypedisp", QStringLiteral("Account Type"), false);
    accnamedisp = AddBox(grid, 3, 0, "accnamedisp", QStringLiteral("Account Name"), false);
    accdiscdisp = AddBox(grid, 3, 1, "accdiscdisp", QStringLiteral("Description"), false);
    // Row 4 takes the spare height, so the boxes stay at the top of the fixed-height page stack.
    grid->setRowStretch(4, 1);
    return page;
}

QWidget* TForm12::BuildCreatePage() {
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("TabSheet2"));
    auto* grid = new QGridLayout(page);
    AddTitle(grid, QStringLiteral("Create New Account"));
    paccount = AddBox(grid, 1, 0, "paccount", QStringLiteral("Parent Account"), false);
    acccode = AddBox(grid, 1, 1, "acccode", QStringLiteral("Account Code"), false);
    paccount->setFocusPolicy(Qt::ClickFocus);  // the Tab key passes over them
    acccode->setFocusPolicy(Qt::ClickFocus);
    acctype = AddBox(grid, 2, 0, "acctype", QStringLiteral("Account Type"), false);
    accname = AddBox(grid, 2, 1, "accname", QStringLiteral("Account Name"), true);
    description = AddBox(grid, 3, 0, "description", QStringLiteral("Description"), true, 3);
    auto* band = new QHBoxLayout;
    band->addStretch();
    connect(AddButton(band, page, "BitBtn2", QStringLiteral("&Cancel")), &QPushButton::clicked, this, &TForm12::BitBtn2Click);
    connect(AddButton(band, page, "BitBtn1", QStringLiteral("&Save")), &QPushButton::clicked, this, &TForm12::BitBtn1Click);
    grid->addLayout(band, 4, 0, 1, 4);
    return page;
}

QWidget* TForm12::BuildChangePage() {
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("TabSheet3"));
    auto* grid = new QGridLayout(page);
    AddTitle(grid, QStringLiteral("Change Selected Account"));
    pacccodeedit = AddBox(grid, 1, 0, "pacccodeedit", QStringLiteral("Parent Account"), false);
    acccodeedit = AddBox(grid, 1, 1, "acccodeedit", QStringLiteral("Account Code"), false);
    acctypeedit = AddBox(grid, 2, 0, "acctypeedit", QStringLiteral("Account Type"), false);
    accnameedit = AddBox(grid, 2, 1, "accnameedit", QStringLiteral("Account Name"), true);
    accdiscedit = AddBox(grid, 3, 0, "accdiscedit", QStringLiteral("Description"), true, 3);
    auto* band = new QHBoxLayout;
    band->addStretch();
    connect(AddButton(band, page, "BitBtn3", QStringLiteral("&Cancel")), &QPushButton::clicked, this, &TForm12::BitBtn3Click);
    connect(AddButton(band, page, "BitBtn4", QStringLiteral("&Save")), &QPushButton::clicked, this, &TForm12::BitBtn4Click);
    grid->addLayout(band, 4, 0, 1, 4);
    return page;
}

void TForm12::FormCreate() {
    ShowPage(DisplayPage);
    ReloadTree();
}

int TForm12::CurrentPage() const { return PageControl1->currentIndex(); }

void TForm12::ShowPage(Page page) { PageControl1->setCurrentIndex(page); }

// A reload empties and rebuilds the tree; that is no selection, so the current account stays.
void TForm12::ReloadTree() {
    // The rollback restores reloading_ when the call returns or throws. While it is set,
    // TreeView1Change ignores the selection changes made by emptying and refilling the tree.
    QScopedValueRollback<bool> reloading(reloading_, true);
    LoadAccountTree(context_, this, *TreeView1);
}

void TForm12::TreeView1Change(const QModelIndex& current) {
    if (reloading_ || !current.isValid()) return;
    // A node with no parent is the root. Only code and id are reset there, so the display boxes,
    // currentNamePart_ and currentType_ keep the previous account's values.
    if (!current.parent().isValid()) {
        // The root stands for the chart itself: Create there makes a top-level account.
        currentCode_ = kRootCode;
        currentId_ = 0;
        return;
    }
    ShowAccount(current);
}

void TForm12::ShowAccount(const QModelIndex& current) {
    const auto record = NodeRecord(current);
    // A node without a record is ignored, and the earlier account stays current.
    if (!record) return;
    const std::string caption = current.data().toString().toStdString();
    // The caption is split into its code and the rest. Create later joins the two again,
    // unchanged, for the parent box.
    currentCode_ = FromUtf8(app::CaptionCode(caption));
    currentNamePart_ = FromUtf8(app::CaptionNamePart(caption));
    currentType_ = record->acctype;
    bool isNumber = false;
    const long long id = record->id.toLongLong(&isNumber);
    // On a non-numeric id an error is shown, and currentId_ and the display boxes are left as they
    // were.
    if (!isNumber) {
        context_.dialogs.ShowError(this, QStringLiteral("'%1' is not a valid account id").arg(record->id));
        return;
    }
    currentId_ = id;
    acccodedisp->setText(currentCode_);
    acctypedisp->setText(currentType_);
    accnamedisp->setText(currentNamePart_);
    accdiscdisp->setText(record->description);
}

bool TForm12::Permitted(const char* role) {
    // The role check is answered by context_.data. On refusal a warning is shown and the caller
    // stops.
    if (context_.data.HasRole(role)) return true;
    context_.dialogs.ShowMessage(this, QStringLiteral("Access Denied."), QStringLiteral("Warning"),
                                 MessageIcon::Information);
    return false;
}

bool TForm12::NameAndDescriptionGiven(const QLineEdit* name, const QLineEdit* text) {
    // Blank means empty after trimming, so a name of only spaces is refused. The name is checked
    // first, and only one message is shown.
    const QString message = name->text().trimmed().isEmpty()   ? QStringLiteral("Invalid account name.")
                            : text->text().trimmed().isEmpty() ? QStringLiteral("Invalid account description.")
                                                               : QString();
    if (message.isEmpty()) return true;
    context_.dialogs.ShowMessage(this, message, QStringLiteral("Confirmation"), MessageIcon::Information);
    return false;
}

bool TForm12::Send(const char* path, const std::string& request) {
    bool accepted = false;
    try {
        CallOptions options;
        // saveKey_ is asked for a key for the path joined with the exact request text, and the
        // call carries it as the idempotency key.
        options.idempotencyKey = saveKey_.For(std::string(path) + request);
        const auto reply = context_.service.Call(this, Client::PerCall, path, request, options);
        // Only test A's Succeeded counts as accepted. ShowError displays the service's text, and
        // DoNothing returns false with no message at all.
        const auto verdict = wire::ApplyTestA(reply.document_element());
        if (verdict.outcome == wire::Outcome::ShowError) context_.dialogs.ShowFailure(this, FromUtf8(verdict.error));
        accepted = verdict.outcome == wire::Outcome::Succeeded;
    } catch (const service::CallError& failure) {
        QString text = QString::fromUtf8(failure.what());
        // For a call failure where OutcomeUnknown holds, the message adds that saving again is
        // safe.
        if (OutcomeUnknown(failure)) {
            text += QStringLiteral("\n\nWhether the account was saved is not known. Saving again is safe: the "
                                   "service answers a repeated save with the first one's outcome.");
        }
        context_.dialogs.ShowFailure(this, text);
    } catch (const std::exception& failure) {
        context_.dialogs.ShowFailure(this, QString::fromUtf8(failure.what()));
    }
    return accepted;
}

void TForm12::ToolButton1Click() {
    if (!Permitted("CREATE_ACCOUNTS")) return;
    // The target is fixed from the current account when the page opens. After selecting the root,
    // currentId_ is 0, so the request targets id 0.
    targetId_ = QString::number(currentId_);
    createAtRoot_ = currentCode_ == kRootCode;
    ShowPage(CreatePage);
    // At the root the type is typed in and there is no parent text. Under an account the type is
    // inherited and locked, and the parent box joins code, name part and the id. For example, code
    // "1000", name part " Cash" and id 12 give "1000 Cash(12)".
    if (createAtRoot_) {
        paccount->clear();
        acctype->clear();
        SetEditable(acctype, true);
        acctype->setFocus();
    } else {
        acctype->setText(currentType_);
        SetEditable(acctype, false);
        paccount->setText(currentCode_ + currentNamePart_ + u'(' + targetId_ + u')');
        accname->setFocus();
    }
}

void TForm12::RefreshCurrentAccount() {
    // Id 0 stands for the root, which has no record to show.
    if (currentId_ == 0) return;
    // The account is looked up again by id, because the reload replaced every index. If it is no
    // longer found, the boxes keep their old text.
    const QModelIndex node = TreeView1->Chart().FindId(currentId_);
    if (node.isValid()) ShowAccount(node);
}

bool TForm12::HasUnsavedInput() const {
    // On the create page, a typed name or description counts as unsaved input. The type counts
    // only at the root, because otherwise it was filled from the parent.
    if (CurrentPage() == CreatePage) {
        return !accname->text().isEmpty() || !description->text().isEmpty() ||
               (createAtRoot_ && !acctype->text().isEmpty());
    }
    if (CurrentPage() == ChangePage) {
        // On the change page only a difference from the opening values counts, so opening and
        // leaving without edits asks nothing.
        return accnameedit->text() != changeName_ || accdiscedit->text() != changeDescription_;
    }
    return false;
}

void TForm12::reject() {
    // MayDiscard is told whether input would be lost, and the dialog closes only when it returns
    // true.
    if (MayDiscard(context_, this, HasUnsavedInput())) QDialog::reject();
}

void TForm12::BitBtn1Click() {
    if (!NameAndDescriptionGiven(accname, description)) return;
    // A top-level account takes the type typed here; a sub-account takes its parent's.
    const std::string type = Utf8(acctype);
    const std::string request = app::BuildCreateAccountRequest(context_.data, targetId_.toStdString(), Utf8(accname),
                                                               Utf8(description), createAtRoot_ ? &type : nullptr);
    // On refusal or failure the page and its input stay, so the user can correct them and save
    // again.
    if (!Send("CreateAccount", request)) return;
    // The reload keeps the current account, and the refresh then shows that account as the rebuilt
    // tree holds it.
    ReloadTree();
    RefreshCurrentAccount();
    acctype->clear();
    accname->clear();
    description->clear();
    ShowPage(DisplayPage);
}

// Cancel clears the typed boxes but not paccount, which the next Create sets again.
void TForm12::BitBtn2Click() {
    ShowPage(DisplayPage);
    acctype->clear();
    accname->clear();
    description->clear();
}

void TForm12::ToolButton3Click() {
    if (!Permitted("MODIFY_ACCOUNTS")) return;
    // Change needs a real account: with the root current, or a node without a record, it returns
    // without a message.
    const auto record = NodeRecord(TreeView1->currentIndex());
    if (currentCode_ == kRootCode || !record) return;
    targetId_ = QString::number(currentId_);
    SetEditable(acctypeedit, false);
    pacccodeedit->setText(currentCode_ + currentNamePart_);
    acccodeedit->setText(currentCode_);
    acctypeedit->setText(currentType_);
    accnameedit->setText(currentNamePart_);
    accdiscedit->setText(record->description);
    // The opening values are kept so HasUnsavedInput can tell whether anything was edited.
    changeName_ = accnameedit->text();
    changeDescription_ = accdiscedit->text();
    ShowPage(ChangePage);
    TreeView1->expand(TreeView1->Root());
    accnameedit->setFocus();
}

void TForm12::BitBtn4Click() {
    if (!NameAndDescriptionGiven(accnameedit, accdiscedit)) return;
    // As with create, a refused or failed save keeps the page and its edits.
    if (!Send("ModifyAccount", app::BuildModifyAccountRequest(context_.data, targetId_.toStdString(),
                                                              Utf8(accnameedit), Utf8(accdiscedit)))) {
        return;
    }
    ReloadTree();
    RefreshCurrentAccount();
    acctypeedit->clear();
    accnameedit->clear();
    accdiscedit->clear();
    ShowPage(DisplayPage);
}

void TForm12::BitBtn3Click() {
    // Cancel drops the edits without asking, unlike reject.
    ShowPage(DisplayPage);
    acctypeedit->clear();
    accnameedit->clear();
    accdiscedit->clear();
}

void TForm12::ToolButton7Click() { TreeView1->expandAll(); }

void TForm12::ToolButton6Click() { TreeView1->collapseAll(); }

}  // namespace ui
