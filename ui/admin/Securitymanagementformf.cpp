/*
 * Builds the role dialog for one user: a tool bar with Save and Exit, and a group box holding a
 * caption bar, a two-line role list and a second Save button. Construction fetches the user's
 * roles once. Each role is listed with its description, its id in kRoleIdRole, and a check box set
 * where the user holds the role. Both Save controls run the same request, which sends the ids of
 * every checked entry. An error verdict shows the message and keeps the dialog open, success
 * accepts it, and Exit rejects it.
 */
#include "ui/admin/Securitymanagementformf.hpp"

#include <QAction>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QToolBar>
#include <QVBoxLayout>

#include "app/UserRequests.hpp"
#include "ui/admin/TwoLineList.hpp"
#include "ui/common/Artwork.hpp"
#include "wire/success.hpp"

namespace ui {
namespace {

QString FromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The role id is stored as a long long QVariant so CheckedRoleIds can read it back with
// toLongLong. The user-checkable flag is what lets the delegate's editorEvent toggle the box.
void AddEntries(QListWidget& list, const std::vector<app::RoleEntry>& roles) {
    for (const auto& role : roles) {
        auto* entry = new QListWidgetItem(FromUtf8(role.name), &list);
        entry->setData(TwoLineItemDelegate::kSecondLineRole, FromUtf8(role.description));
        entry->setData(TForm8::kRoleIdRole, QVariant::fromValue(role.roleId));
        entry->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        entry->setCheckState(role.held ? Qt::Checked : Qt::Unchecked);
    }
}

}  // namespace

TForm8::TForm8(AppContext& context, QWidget* owner, QString userId)
    : QDialog(owner), context_(context), userId_(std::move(userId)) {
    setObjectName(QStringLiteral("TForm8"));
    setWindowTitle(QStringLiteral("Security Configuration"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("ToolBar1"));
    bar->setIconSize(QSize(24, 24));
    QAction* save = bar->addAction(artwork::AccountToolIcon(artwork::AccountTool::Save), QStringLiteral("Save"));
    save->setObjectName(QStringLiteral("ToolButton1"));
    save->setToolTip(QStringLiteral("Save"));
    connect(save, &QAction::triggered, this, &TForm8::ToolButton1Click);
    bar->addSeparator();
    QAction* exit = bar->addAction(artwork::ToolIcon(artwork::Tool::Exit), QStringLiteral("Exit"));
    exit->setObjectName(QStringLiteral("ToolButton4"));
    exit->setToolTip(QStringLiteral("Exit"));
    // Exit goes straight to reject, so check changes made since loading are dropped without a
    // question.
    connect(exit, &QAction::triggered, this, &QDialog::reject);
    layout->addWidget(bar);

    GroupBox5 = new QGroupBox(QStringLiteral("User Roles"), this);
    GroupBox5->setObjectName(QStringLiteral("GroupBox5"));
    auto* group = new QVBoxLayout(GroupBox5);
    group->setSpacing(0);
    // The label is kept in header_ so SetListHeader and ListHeader can change and read its caption
    // after construction.
    header_ = MakeListHeader(GroupBox5, "AListHeader", QStringLiteral("Roles"));
    group->addWidget(header_);
    AList = MakeTwoLineList(GroupBox5, "AList");
    group->addWidget(AList, 1);
    auto* band = new QHBoxLayout;
    band->addStretch();
    Button1 = new QPushButton(QStringLiteral("Save"), GroupBox5);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setAutoDefault(false);
    connect(Button1, &QPushButton::clicked, this, &TForm8::Button1Click);
    band->addWidget(Button1);
    group->addSpacing(6);
    group->addLayout(band);
    auto* frame = new QVBoxLayout;
    frame->setContentsMargins(6, 6, 6, 6);
    frame->addWidget(GroupBox5);
    layout->addLayout(frame, 1);
    resize(323, 403);

    // Runs last, since it fills AList, which must exist by then.
    FormCreate();
}

void TForm8::SetListHeader(const QString& caption) { header_->setText(caption); }

QString TForm8::ListHeader() const { return header_->text(); }

void TForm8::FormCreate() {
    Guarded(context_, this, [&] {
        const auto reply = context_.service.Call(this, Client::PerCall, "GetUserRoles",
                                                 app::BuildGetUserRolesRequest(context_.data, userId_.toStdString()));
        const auto root = reply.document_element();
        // Any outcome other than success returns here and leaves the list empty.
        if (wire::ApplyTestC(root).outcome != wire::Outcome::Succeeded) return;
        std::vector<app::RoleEntry> roles;
        // The rethrow below hands the read failure on to Guarded only after the roles already read
        // are listed.
        try {
            app::ReadRoleEntries(root, roles);
        } catch (const std::exception&) {
            AddEntries(*AList, roles);  // the entries read before the failure stay
            throw;
        }
        AddEntries(*AList, roles);
    });
}

// Walks every row in order and keeps only entries whose state is exactly Qt::Checked. Example:
// rows A (checked, id 3), B (unchecked, id 5) and C (checked, id 9) give {3, 9}. An empty or
// all-unchecked list gives an empty vector.
std::vector<long long> TForm8::CheckedRoleIds() const {
    std::vector<long long> ids;
    for (int row = 0; row < AList->count(); ++row) {
        const auto* entry = AList->item(row);
        if (entry->checkState() == Qt::Checked) ids.push_back(entry->data(kRoleIdRole).toLongLong());
    }
    return ids;
}

void TForm8::Save() {
    Guarded(context_, this, [&] {
        // The request carries the whole checked set, so a role unchecked before saving is not
        // among the ids sent.
        const auto request = app::BuildUpdateUserRolesRequest(context_.data, userId_.toStdString(), CheckedRoleIds());
        const auto reply = context_.service.Call(this, Client::PerCall, "UpdateUserRoles", request);
        const auto verdict = wire::ApplyTestA(reply.document_element());
        if (verdict.outcome == wire::Outcome::ShowError) {
            context_.dialogs.ShowFailure(this, FromUtf8(verdict.error));
        } else if (verdict.outcome == wire::Outcome::Succeeded) {
            accept();
        }
    });
}

void TForm8::ToolButton1Click() { Save(); }
void TForm8::Button1Click() { Save(); }

}  // namespace ui
