/*
 * Builds the users dialog: a tool bar, a context menu, a list of the service's users, and below it
 * a stack of three pages. One page shows the selected user, one creates a user and one changes
 * one. Selecting a row copies its texts into the display page and the hidden UserID_txt box; the
 * change page and the roles dialog read the selected row again when opened. The create and change
 * saves check their input, send one request through Send, and only on success reload the whole
 * list and return to the display page. A row's status is read from a value stored on the row, not
 * from a column.
 */
#include "ui/admin/Usersformf.hpp"

#include <QAction>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "ui/admin/Securitymanagementformf.hpp"
#include "ui/common/Artwork.hpp"
#include "ui/common/Theme.hpp"
#include "wire/success.hpp"

namespace ui {
namespace {

// Data role on column 0 that holds kActiveImage or kDisabledImage; StateImage reads a row without
// it as -1.
constexpr int kStateImageRole = Qt::UserRole;
// These captions are both the combo box entries and the texts compared to derive the enabled flag,
// so both uses must keep the same text.
const QString kActive = QStringLiteral("Active");
const QString kDisabled = QStringLiteral("Disabled");

QString FromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// QString::toStdString yields UTF-8, matching FromUtf8 above.
std::string Utf8(const QLineEdit* box) { return box->text().toStdString(); }

void SetCream(QWidget* box) {
    theme::FollowPalette(box, [box] {
        QPalette palette = box->palette();
        palette.setColor(QPalette::Base, theme::Colour(theme::Tint::Cream));
        box->setPalette(palette);
    });
}

// Only the text colour changes; the box keeps the rest of its palette.
void SetTextColour(QWidget* box, const QColor& colour) {
    QPalette palette = box->palette();
    palette.setColor(QPalette::Text, colour);
    box->setPalette(palette);
}

// A label with its box to the right, in the given row and pair of grid columns.
template <class Box>
Box* AddBox(QGridLayout* grid, int row, int pair, const char* name, const QString& label) {
    // Pair 0 puts the caption in column 0 and the box in column 1; pair 1 uses columns 2 and 3.
    // Both widgets are parented to the grid's widget, so the grid must already be set on its page.
    // The buddy lets a mnemonic in the caption focus the box.
    auto* parent = grid->parentWidget();
    auto* caption = new QLabel(label, parent);
    auto* box = new Box(parent);
    box->setObjectName(QString::fromLatin1(name));
    caption->setBuddy(box);
    grid->addWidget(caption, row, pair * 2);
    grid->addWidget(box, row, pair * 2 + 1);
    return box;
}

QLineEdit* AddReadOnlyBox(QGridLayout* grid, int row, int pair, const char* name, const QString& label) {
    auto* box = AddBox<QLineEdit>(grid, row, pair, name, label);
    box->setReadOnly(true);
    SetCream(box);
    return box;
}

QLineEdit* AddPasswordBox(QGridLayout* grid, int row, int pair, const char* name, const QString& label) {
    auto* box = AddBox<QLineEdit>(grid, row, pair, name, label);
    box->setEchoMode(QLineEdit::Password);
    box->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));  // "*"
    return box;
}

QComboBox* AddStatusBox(QGridLayout* grid, int row, int pair, const char* name) {
    auto* box = AddBox<QComboBox>(grid, row, pair, name, QStringLiteral("Status"));
    // Index 0, Active, is the starting choice.
    box->addItems({kActive, kDisabled});
    box->setCurrentIndex(0);
    return box;
}

void AddTitle(QGridLayout* grid, const QString& text) {
    auto* title = new QLabel(text, grid->parentWidget());
    QFont font = title->font();
    font.setBold(true);
    font.setPointSize(font.pointSize() + 2);
    title->setFont(font);
    // The title spans all four columns of row 0, above both label-and-box pairs.
    grid->addWidget(title, 0, 0, 1, 4);
}

QPushButton* AddButton(QHBoxLayout* band, QWidget* parent, const char* name, const QString& caption) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setAutoDefault(false);  // Enter in a box must neither save nor cancel by surprise
    band->addWidget(button);
    return button;
}

}  // namespace

TForm7::TForm7(AppContext& context, QWidget* owner) : QDialog(owner), context_(context) {
    setObjectName(QStringLiteral("TForm7"));
    setWindowTitle(QStringLiteral("Users"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    BuildToolBar(layout);
    BuildList();
    layout->addWidget(userslist, 1);

    PageControl1 = new QStackedWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    // ShowPage passes its Page value as the stack index, so the order of these three addWidget
    // calls decides which page each Page value shows.
    PageControl1->addWidget(BuildDisplayPage());
    PageControl1->addWidget(BuildCreatePage());
    PageControl1->addWidget(BuildChangePage());
    // A stacked widget's size hint is its largest page's, so fixing the height keeps the list
    // above from moving when pages switch.
    PageControl1->setFixedHeight(PageControl1->sizeHint().height());
    layout->addWidget(PageControl1);
    resize(575, 451);

    // Runs after every widget exists, since it switches pages and fills the list.
    FormCreate();
}

void TForm7::BuildToolBar(QLayout* layout) {
    auto* bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("ToolBar1"));
    bar->setIconSize(QSize(24, 24));
    // Makes a named action with icon and tooltip connected to a member slot, and returns it so
    // that ToolButton3 can be kept for enabling later.
    auto add = [&](const char* name, const QIcon& icon, const QString& hint, void (TForm7::*handler)()) {
        QAction* action = bar->addAction(icon, hint);
        action->setObjectName(QString::fromLatin1(name));
        action->setToolTip(hint);
        connect(action, &QAction::triggered, this, handler);
        return action;
    };
    add("ToolButton1", artwork::UserToolIcon(artwork::UserTool::Create), QStringLiteral("Create New User"),
        &TForm7::ToolButton1Click);
    bar->addSeparator();
    ToolButton3 = add("ToolButton3", artwork::UserToolIcon(artwork::UserTool::Change),
                      QStringLiteral("Change Selected User"), &TForm7::ToolButton3Click);
    // userslistSelectItem enables it once a row is selected.
    ToolButton3->setEnabled(false);
    bar->addSeparator();
    QAction* exit = bar->addAction(artwork::ToolIcon(artwork::Tool::Exit), QStringLiteral("Exit"));
    exit->setObjectName(QStringLiteral("ToolButton6"));
    exit->setToolTip(QStringLiteral("Exit"));
    connect(exit, &QAction::triggered, this, &QDialog::reject);
    layout->addWidget(bar);
}

void TForm7::BuildList() {
    userslist = new QTreeWidget(this);
    userslist->setObjectName(QStringLiteral("userslist"));
    userslist->setColumnCount(4);
    userslist->setHeaderLabels({QStringLiteral("User Name"), QStringLiteral("Full Name"), QStringLiteral("ID"), {}});
    userslist->setRootIsDecorated(false);
    userslist->setItemsExpandable(false);
    userslist->setUniformRowHeights(true);
    userslist->setSelectionMode(QAbstractItemView::SingleSelection);
    userslist->setSelectionBehavior(QAbstractItemView::SelectRows);
    userslist->setEditTriggers(QAbstractItemView::NoEditTriggers);
    auto* header = userslist->header();
    header->setStretchLastSection(false);
    header->setSectionsMovable(false);
    header->setSectionResizeMode(QHeaderView::Fixed);
    // These are the widths of the three shown columns. With Fixed resizing and no stretched last
    // section, they cannot be dragged.
    const int widths[] = {125, 250, 50};
    for (int column = 0; column < 3; ++column) userslist->setColumnWidth(column, widths[column]);
    userslist->setColumnHidden(3, true);  // the description, shown on the display page
    connect(userslist, &QTreeWidget::itemSelectionChanged, this, &TForm7::userslistSelectItem);

    PopupMenu1 = new QMenu(userslist);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    QAction* create = PopupMenu1->addAction(QStringLiteral("Create New User"));
    create->setObjectName(QStringLiteral("CreateNewUser1"));
    connect(create, &QAction::triggered, this, &TForm7::ToolButton1Click);
    PopupMenu1->addSeparator();
    ChangeSelectedUser1 = PopupMenu1->addAction(QStringLiteral("Change Selected User"));
    ChangeSelectedUser1->setObjectName(QStringLiteral("ChangeSelectedUser1"));
    connect(ChangeSelectedUser1, &QAction::triggered, this, &TForm7::ToolButton3Click);
    PopupMenu1->addSeparator();
    UserRoles1 = PopupMenu1->addAction(QStringLiteral("Manage User Roles"));
    UserRoles1->setObjectName(QStringLiteral("UserRoles1"));
    connect(UserRoles1, &QAction::triggered, this, &TForm7::UserRoles1Click);
    // The menu's items are re-enabled or disabled each time just before it opens.
    connect(PopupMenu1, &QMenu::aboutToShow, this, &TForm7::PopupMenu1Popup);
    userslist->setContextMenuPolicy(Qt::CustomContextMenu);
    // The request position comes in viewport coordinates and is mapped to the screen for popup.
    connect(userslist, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu1->popup(userslist->viewport()->mapToGlobal(at)); });
}

QWidget* TForm7::BuildDisplayPage() {
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("TabSheet1"));
    auto* grid = new QGridLayout(page);
    AddTitle(grid, QStringLiteral("Selected User Detail"));
    grid->addWidget(new QLabel(QStringLiteral("(Select a user in the list to view its details)"), page), 1, 0, 1, 4);
    usernamedisp = AddReadOnlyBox(grid, 2, 0, "usernamedisp", QStringLiteral("User Name"));
    statusdisp = AddReadOnlyBox(grid, 2, 1, "statusdisp", QStringLiteral("Status"));
    fullnamedisp = AddReadOnlyBox(grid, 3, 0, "fullnamedisp", QStringLiteral("Full Name"));
    descriptiondisp = AddReadOnlyBox(grid, 3, 1, "descriptiondisp", QStringLiteral("Description"));
    // Row 5 stretches, so the title and boxes stay packed at the top of the page.
    grid->setRowStretch(5, 1);
    return page;
}

QWidget* TForm7::BuildCreatePage() {
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("TabSheet2"));
    auto* grid = new QGridLayout(page);
    AddTitle(grid, QStringLiteral("Create New User"));
    username = AddBox<QLineEdit>(grid, 1, 0, "username", QStringLiteral("User Name"));
    status = AddStatusBox(grid, 1, 1, "status");
    fullname = AddBox<QLineEdit>(grid, 2, 0, "fullname", QStringLiteral("Full Name"));
    description = AddBox<QLineEdit>(grid, 2, 1, "description", QStringLiteral("Description"));
    password = AddPasswordBox(grid, 3, 0, "password", QStringLiteral("Password"));
    confirmpassword = AddPasswordBox(grid, 3, 1, "confirmpassword", QStringLiteral("Confirm Password"));
    auto* band = new QHBoxLayout;
    band->addStretch();
    connect(AddButton(band, page, "BitBtn2", QStringLiteral("Cancel")), &QPushButton::clicked, this,
            &TForm7::BitBtn2Click);
    connect(AddButton(band, page, "BitBtn1", QStringLiteral("Save")), &QPushButton::clicked, this,
            &TForm7::BitBtn1Click);
    grid->addLayout(band, 4, 0, 1, 4);
    return page;
}

QWidget* TForm7::BuildChangePage() {
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("TabSheet3"));
    auto* grid = new QGridLayout(page);
    AddTitle(grid, QStringLiteral("Change User"));
    usernameedit = AddReadOnlyBox(grid, 1, 0, "usernameedit", QStringLiteral("User Name"));
    statusedit = AddStatusBox(grid, 1, 1, "statusedit");
    fullnameedit = AddBox<QLineEdit>(grid, 2, 0, "fullnameedit", QStringLiteral("Full Name"));
    descriptionedit = AddBox<QLineEdit>(grid, 2, 1, "descriptionedit", QStringLiteral("Description"));
    passwordedit = AddPasswordBox(grid, 3, 0, "passwordedit", QStringLiteral("Password"));
    confirmpasswordedit = AddPasswordBox(grid, 3, 1, "confirmpasswordedit", QStringLiteral("Confirm Password"));
    // A hidden box carrying the selected user's id, set on selection and sent with ModifyUser.
    UserID_txt = new QLineEdit(page);
    UserID_txt->setObjectName(QStringLiteral("UserID_txt"));
    UserID_txt->hide();
    auto* band = new QHBoxLayout;
    band->addStretch();
    connect(AddButton(band, page, "BitBtn4", QStringLiteral("Cancel")), &QPushButton::clicked, this,
            &TForm7::BitBtn4Click);
    connect(AddButton(band, page, "BitBtn3", QStringLiteral("Save")), &QPushButton::clicked, this,
            &TForm7::BitBtn3Click);
    grid->addLayout(band, 4, 0, 1, 4);
    return page;
}

void TForm7::FormCreate() {
    // The display page comes first; its boxes stay empty until a row is selected.
    ShowPage(DisplayPage);
    LoadUsers();
}

int TForm7::CurrentPage() const { return PageControl1->currentIndex(); }

void TForm7::ShowPage(Page page) { PageControl1->setCurrentIndex(page); }

// Returns the stored image value, or -1 for a row that has none, such as the row whose reading
// failed in LoadUsers.
int TForm7::StateImage(const QTreeWidgetItem& row) {
    const QVariant image = row.data(0, kStateImageRole);
    return image.isValid() ? image.toInt() : -1;
}

// With single selection there is at most one selected item; returns null when none is selected.
QTreeWidgetItem* TForm7::SelectedRow() const {
    const auto selected = userslist->selectedItems();
    return selected.isEmpty() ? nullptr : selected.first();
}

void TForm7::LoadUsers() {
    // Cleared before the call, so a failed or refused reload leaves the list empty.
    userslist->clear();
    Guarded(context_, this, [&] {
        const auto reply =
            context_.service.Call(this, Client::PerCall, "GetUsers", app::BuildGetUsersRequest(context_.data));
        const auto root = reply.document_element();
        // Only the ShowError outcome stops here; any other outcome goes on to read the users.
        const auto verdict = wire::ApplyTestB(root);
        if (verdict.outcome == wire::Outcome::ShowError) {
            context_.dialogs.ShowFailure(this, FromUtf8(verdict.error));
            return;
        }
        std::vector<app::UserRecord> users;
        // The rows read before a failure stay; the failing user's row shows what was read of it,
        // with no status, since its status was never read.
        auto addRows = [&](bool lastIncomplete) {
            for (std::size_t i = 0; i < users.size(); ++i) {
                const auto& user = users[i];
                auto* row = new QTreeWidgetItem(userslist, {FromUtf8(user.username), FromUtf8(user.fullname),
                                                            FromUtf8(user.userid), FromUtf8(user.description)});
                // Example: with three users read and the third failing, rows 1 and 2 get their
                // state and icon. Row 3 gets its texts only, so StateImage gives -1 for it.
                if (lastIncomplete && i + 1 == users.size()) continue;
                row->setData(0, kStateImageRole, user.enabled ? kActiveImage : kDisabledImage);
                row->setIcon(0, artwork::UserStateIcon(user.enabled));
            }
        };
        try {
            app::ReadUsers(root, users);
        } catch (const std::exception&) {
            addRows(true);
            // Rethrown after the partial rows are shown, so Guarded still receives the failure.
            throw;
        }
        addRows(false);
    });
}

// Runs whenever the selection changes; a change that leaves no row selected (a click beside the
// rows, a reload) keeps the details of the row that was left.
void TForm7::userslistSelectItem() {
    const auto* row = SelectedRow();
    if (!row) return;
    ToolButton3->setEnabled(true);
    ChangeSelectedUser1->setEnabled(true);
    usernamedisp->setText(row->text(0));
    fullnamedisp->setText(row->text(1));
    descriptiondisp->setText(row->text(3));
    // The id column goes into the hidden box that BitBtn3Click sends with ModifyUser.
    UserID_txt->setText(row->text(2));
    // A row with no stored image counts as not disabled, so it reads Active in the Good tint.
    const bool disabled = StateImage(*row) == kDisabledImage;
    statusdisp->setText(disabled ? kDisabled : kActive);
    SetTextColour(statusdisp, theme::Colour(disabled ? theme::Tint::Attention : theme::Tint::Good));
}

void TForm7::PopupMenu1Popup() {
    // Change and Manage User Roles follow the selection; Create New User stays enabled.
    const bool selected = SelectedRow() != nullptr;
    ChangeSelectedUser1->setEnabled(selected);
    UserRoles1->setEnabled(selected);
}

app::UserFields TForm7::CreatePageFields() const {
    // Fields go in the order app::UserFields takes them; enabled is true only when the combo shows
    // exactly the Active caption.
    return {Utf8(username), Utf8(fullname), Utf8(description), Utf8(password), status->currentText() == kActive};
}

app::UserFields TForm7::ChangePageFields() const {
    // The user name comes from the read-only box that ToolButton3Click filled from the selected
    // row.
    return {Utf8(usernameedit), Utf8(fullnameedit), Utf8(descriptionedit), Utf8(passwordedit),
            statusedit->currentText() == kActive};
}

bool TForm7::PasswordsAgree(const QLineEdit* first, const QLineEdit* confirm) {
    // An exact text comparison, so two empty boxes agree and a trailing space makes them differ.
    if (first->text() == confirm->text()) return true;
    context_.dialogs.ShowMessage(this, QStringLiteral("Password confirmation failed."), QStringLiteral("Confirmation"),
                                 MessageIcon::Information);
    return false;
}

// Returns true only for a Succeeded verdict. An error verdict is shown here, and any other outcome
// just yields false.
bool TForm7::Send(const char* path, const std::string& request) {
    bool accepted = false;
    Guarded(context_, this, [&] {
        const auto reply = context_.service.Call(this, Client::PerCall, path, request);
        const auto verdict = wire::ApplyTestA(reply.document_element());
        if (verdict.outcome == wire::Outcome::ShowError) context_.dialogs.ShowFailure(this, FromUtf8(verdict.error));
        accepted = verdict.outcome == wire::Outcome::Succeeded;
    });
    return accepted;
}

void TForm7::ToolButton1Click() {
    ShowPage(CreatePage);
    username->setFocus();
}

void TForm7::BitBtn1Click() {
    // A name of only spaces is refused, but the name sent is not trimmed, so leading or trailing
    // spaces go with it.
    if (username->text().trimmed().isEmpty()) {
        context_.dialogs.ShowMessage(this, QStringLiteral("Invalid user name."), QStringLiteral("Confirmation"),
                                     MessageIcon::Information);
        return;
    }
    if (!PasswordsAgree(password, confirmpassword)) return;
    // On failure the page keeps its input for another try.
    if (!Send("CreateUser", app::BuildCreateUserRequest(context_.data, CreatePageFields()))) return;
    LoadUsers();
    ShowPage(DisplayPage);
}

void TForm7::BitBtn2Click() {
    username->clear();
    fullname->clear();
    description->clear();
    ShowPage(DisplayPage);
}

void TForm7::ToolButton3Click() {
    const auto* row = SelectedRow();
    if (!row) return;
    // The page is filled from the row's texts; UserID_txt already got the id when the row was
    // selected.
    ShowPage(ChangePage);
    usernameedit->setText(row->text(0));
    fullnameedit->setText(row->text(1));
    descriptionedit->setText(row->text(3));
    // A row without a stored status shows Active here, as on the display page.
    statusedit->setCurrentText(StateImage(*row) == kDisabledImage ? kDisabled : kActive);
    statusedit->setFocus();
}

void TForm7::BitBtn3Click() {
    // An empty password keeps the user's password, whatever the confirmation holds.
    if (!passwordedit->text().isEmpty() && !PasswordsAgree(passwordedit, confirmpasswordedit)) return;
    // The id sent is UserID_txt's, from the last selected row, not the text of the user name box.
    if (!Send("ModifyUser", app::BuildModifyUserRequest(context_.data, ChangePageFields(), Utf8(UserID_txt)))) return;
    LoadUsers();
    ShowPage(DisplayPage);
}

void TForm7::BitBtn4Click() {
    usernameedit->clear();
    fullnameedit->clear();
    descriptionedit->clear();
    ShowPage(DisplayPage);
}

void TForm7::UserRoles1Click() {
    const auto* row = SelectedRow();
    if (!row) return;
    const QString userName = row->text(0);
    // The roles dialog gets the id column's text and loads that user's roles while it is
    // constructed. It is a local, so it is destroyed when this method returns.
    TForm8 roles(context_, this, row->text(2));
    roles.SetListHeader(QStringLiteral("Roles"));
    // The group title names the user by user name, while the service is given the id.
    roles.Group()->setTitle(QStringLiteral("Roles management for user ") + userName);
    context_.runModal(roles);
}

}  // namespace ui
