/*
 * The constructor places the code and name boxes above ReportDialog's date boxes and loads the
 * account-name lookup once. An event filter on the code box then drives resolution. Leaving the
 * box calls acccodeExit, which fills the name from the lookup or opens the picker. F2 also opens
 * the picker. On OK, BitBtn1Click stores the typed code before ReportDialog's own handling runs.
 */
#include "ui/reports/Prereportledgerformf.hpp"

#include "ui/vouchers/DatePicker.hpp"
#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include "ui/accounts/AccountTree.hpp"
#include "ui/common/Theme.hpp"

namespace ui {

TForm22::TForm22(AppContext& context, QWidget* owner)
    : ReportDialog(owner, QStringLiteral("MM/dd/yyyy")), context_(context) {
    setObjectName(QStringLiteral("TForm22"));
    setWindowTitle(QStringLiteral("Account Ledger"));
    acccode = new QLineEdit(this);
    acccode->setObjectName(QStringLiteral("acccode"));
    accname = new QLineEdit(this);
    accname->setObjectName(QStringLiteral("accname"));
    theme::SetStyleSheet(accname, QStringLiteral("QLineEdit { background: {lightgreen}; }"));
    SpeedButton1 = new QToolButton(this);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setText(QStringLiteral("..."));
    QFont bold = SpeedButton1->font();
    bold.setBold(true);
    SpeedButton1->setFont(bold);
    // Without focus, a click on "..." does not pull focus from the code box, so it raises no
    // FocusOut and no second lookup or picker.
    SpeedButton1->setFocusPolicy(Qt::NoFocus);

    auto* body = new QVBoxLayout(this);
    body->setContentsMargins(0, 0, 0, 0);
    auto* grid = new QGridLayout;
    grid->setContentsMargins(12, 10, 12, 4);
    auto* codeCaption = new QLabel(QStringLiteral("Account Code"), this);
    codeCaption->setBuddy(acccode);
    auto* nameCaption = new QLabel(QStringLiteral("Account Name"), this);
    nameCaption->setBuddy(accname);
    grid->addWidget(codeCaption, 0, 0);
    grid->addWidget(nameCaption, 0, 1);
    grid->addWidget(acccode, 1, 0);
    auto* nameRow = new QHBoxLayout;
    nameRow->setSpacing(0);
    nameRow->addWidget(accname, 1);
    nameRow->addWidget(SpeedButton1);
    grid->addLayout(nameRow, 1, 1);
    grid->setColumnStretch(1, 2);
    grid->setColumnStretch(0, 1);
    // The date boxes take the rows from 2 down, under the caption row and the box row.
    AddDateBoxes(grid, 2);
    body->addLayout(grid);
    Finish(body, {acccode, accname, fromdate, todate});
    setMinimumSize(387, 194);

    // Lets this dialog see the code box's focus and key events before the box does.
    acccode->installEventFilter(this);
    connect(SpeedButton1, &QToolButton::clicked, this, &TForm22::PickAccount);
    // The lookup comes over the session's shared client; a failure is shown and the dialog opens
    // all the same, with what was read until then.
    lookup_ = LoadAccountNameLookup(context_, this, Client::Shared);
}

QString TForm22::AccountName() const { return accname->text(); }

bool TForm22::eventFilter(QObject* watched, QEvent* event) {
    if (watched == acccode) {
        if (event->type() == QEvent::FocusOut) {
            // Leaving for another control of this dialog, not the window losing the focus to the
            // picker it opened or to another program.
            const auto reason = static_cast<QFocusEvent*>(event)->reason();
            if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) acccodeExit();
        } else if (event->type() == QEvent::KeyRelease && static_cast<QKeyEvent*>(event)->key() == Qt::Key_F2) {
            PickAccount();
            return true;
        }
    }
    // Every other event and object goes on to ReportDialog's own filter.
    return ReportDialog::eventFilter(watched, event);
}

void TForm22::acccodeExit() {
    const QString code = acccode->text();
    // An empty code leaves the name box as it is and opens nothing.
    if (code.isEmpty()) return;
    const auto found = lookup_.find(code.toStdString());
    // A code missing from the lookup and a code mapped to an empty name are handled alike. For
    // example, an unknown code such as "1001" gives an empty name, so the picker opens.
    const QString name = found == lookup_.end() ? QString() : QString::fromStdString(found->second);
    if (!name.isEmpty()) {
        accname->setText(name);
    } else {
        PickAccount();
    }
}

void TForm22::PickAccount() {
    const auto choice = ui::PickAccount(context_, this);
    // A cancelled picker leaves both boxes untouched.
    if (!choice) return;
    acccode->setText(choice->code);
    accname->setText(choice->name);
}

void TForm22::BitBtn1Click() {
    // The code is copied before the base handler runs. The name, by contrast, is read from its box
    // whenever AccountName is called.
    AccountCode_ = acccode->text();
    ReportDialog::BitBtn1Click();
}

}  // namespace ui
