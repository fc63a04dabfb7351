/*
 * Builds the restore dialog: a list of the backups the service reports, each shown as its name
 * with its date below, plus a hidden progress bar and Cancel and Restore buttons. The list is
 * filled once, at construction, by a GetBackups call. Restore sends the selected entry's name
 * through SendLongRequest, which shows the bar running and disables the list and both buttons
 * until the reply. An error verdict shows the message and keeps the dialog open; success accepts
 * the dialog.
 */
#include "ui/admin/Restoreformf.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/BackupRequests.hpp"
#include "ui/admin/LongRequest.hpp"
#include "ui/admin/TwoLineList.hpp"
#include "wire/success.hpp"

namespace ui {
namespace {

// The byte count is passed, so the std::string's size, not a terminating zero, bounds the decoded
// text.
QString FromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Entries are appended after whatever the list already holds. Each one is selectable but neither
// editable nor checkable, and carries the date in the delegate's second-line role.
void AddEntries(QListWidget& list, const std::vector<app::BackupEntry>& backups) {
    for (const auto& backup : backups) {
        auto* entry = new QListWidgetItem(FromUtf8(backup.name), &list);
        entry->setData(TwoLineItemDelegate::kSecondLineRole, FromUtf8(backup.date));
        entry->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    }
}

}  // namespace

TForm11::TForm11(AppContext& context, QWidget* owner) : QDialog(owner), context_(context) {
    setObjectName(QStringLiteral("TForm11"));
    setWindowTitle(QStringLiteral("Restore"));
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->addWidget(MakeListHeader(this, "ListHeader", QStringLiteral("Availalble Backups")));
    ListBox1 = MakeTwoLineList(this, "ListBox1");
    layout->addWidget(ListBox1, 1);

    auto* band = new QHBoxLayout;
    band->setContentsMargins(0, 8, 0, 0);
    working_ = new QProgressBar(this);
    working_->setObjectName(QStringLiteral("Working"));
    working_->setTextVisible(false);
    working_->hide();  // shown, running, while a restore waits for the service
    band->addWidget(working_, 1);
    band->addStretch();
    BitBtn2 = new QPushButton(QStringLiteral("Cancel"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn1 = new QPushButton(QStringLiteral("Restore"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    for (QPushButton* button : {BitBtn2, BitBtn1}) {
        button->setAutoDefault(false);
        band->addWidget(button);
    }
    layout->addLayout(band);
    resize(282, 347);

    connect(BitBtn1, &QPushButton::clicked, this, &TForm11::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TForm11::BitBtn2Click);
    FormCreate();
}

void TForm11::FormCreate() { LoadBackups(); }

void TForm11::LoadBackups() {
    Guarded(context_, this, [&] {
        const auto reply = context_.service.Call(this, Client::PerCall, "GetBackups",
                                                 app::BuildGetBackupsRequest(context_.data));
        const auto root = reply.document_element();
        // Any outcome other than success returns here and leaves the list empty.
        if (wire::ApplyTestC(root).outcome != wire::Outcome::Succeeded) return;
        std::vector<app::BackupEntry> backups;
        // The rethrow below hands the read failure on to Guarded only after the entries already
        // read are listed.
        try {
            app::ReadBackups(root, backups);
        } catch (const std::exception&) {
            AddEntries(*ListBox1, backups);  // the entries read before the failure stay
            throw;
        }
        AddEntries(*ListBox1, backups);
    });
}

void TForm11::BitBtn1Click() {
    const auto selected = ListBox1->selectedItems();
    if (selected.isEmpty()) {
        context_.dialogs.ShowFailure(this, QStringLiteral("Please select a backup to restore"));
        return;
    }
    // The restore is named by the entry's caption, the backup name; the date line is not sent.
    const std::string name = selected.first()->text().toStdString();
    Guarded(context_, this, [&] {
        // There is no note label here, so the bar alone shows the work. The list is disabled too,
        // so the selection cannot change while the restore runs.
        const WorkingDisplay working{working_, nullptr, {}, {ListBox1, BitBtn1, BitBtn2}};
        const auto reply =
            SendLongRequest(context_, this, working, "RequestRestore", app::BuildRestoreRequest(context_.data, name));
        const auto verdict = wire::ApplyTestA(reply.document_element());
        if (verdict.outcome == wire::Outcome::ShowError) {
            context_.dialogs.ShowFailure(this, FromUtf8(verdict.error));
        } else if (verdict.outcome == wire::Outcome::Succeeded) {
            accept();
        }
    });
}

// Cancel is reject() alone; a restore that succeeded has already closed the dialog through
// accept().
void TForm11::BitBtn2Click() { reject(); }

}  // namespace ui
