/*
 * Builds the backup dialog: a progress bar, a note label, and Cancel and Start buttons. Start
 * sends one backup request through SendLongRequest, which runs the bar as a busy bar and disables
 * both buttons until the reply comes. An error verdict shows the service's message and keeps the
 * dialog open. Success accepts the dialog, and any other outcome leaves it as it is. Cancel only
 * rejects the dialog.
 */
#include "ui/admin/Backupformf.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/BackupRequests.hpp"
#include "ui/admin/LongRequest.hpp"
#include "wire/success.hpp"

namespace ui {

TForm10::TForm10(AppContext& context, QWidget* owner) : QDialog(owner), context_(context) {
    setObjectName(QStringLiteral("TForm10"));
    setWindowTitle(QStringLiteral("Backup"));
    auto* layout = new QVBoxLayout(this);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);
    layout->addWidget(ProgressBar1);

    auto* band = new QHBoxLayout;
    note_ = new QLabel(this);
    note_->setObjectName(QStringLiteral("WorkingNote"));
    band->addWidget(note_, 1);
    BitBtn1 = new QPushButton(QStringLiteral("Cancel"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn2 = new QPushButton(QStringLiteral("Start"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    for (QPushButton* button : {BitBtn1, BitBtn2}) {
        // With auto-default off, neither button becomes the dialog's default, so Enter does not
        // start a backup or cancel by itself.
        button->setAutoDefault(false);
        band->addWidget(button);
    }
    layout->addLayout(band);
    resize(452, 70);

    connect(BitBtn1, &QPushButton::clicked, this, &TForm10::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TForm10::BitBtn2Click);
}

void TForm10::BitBtn2Click() {
    Guarded(context_, this, [&] {
        // The bar's 0 to 100 range and value 0 from the constructor come back when the call ends,
        // since it runs as a busy bar only during the call.
        const WorkingDisplay working{ProgressBar1, note_, QStringLiteral("Making the backup..."), {BitBtn1, BitBtn2}};
        const auto reply =
            SendLongRequest(context_, this, working, "RequestBackup", app::BuildBackupRequest(context_.data));
        const auto verdict = wire::ApplyTestA(reply.document_element());
        if (verdict.outcome == wire::Outcome::ShowError) {
            context_.dialogs.ShowFailure(this, QString::fromStdString(verdict.error));
        } else if (verdict.outcome == wire::Outcome::Succeeded) {
            accept();
        }
    });
}

// Cancel is reject() alone; a backup that already succeeded has closed the dialog through
// accept().
void TForm10::BitBtn1Click() { reject(); }

}  // namespace ui
