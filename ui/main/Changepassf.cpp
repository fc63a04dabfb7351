/*
 * Builds the change-password dialog. On Change it checks the three boxes locally, sends the
 * request to the session's server through the shared client, and reads the reply. An error is
 * shown and the dialog stays open; success closes it with accept. Cancel only rejects.
 */
#include "ui/main/Changepassf.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/General.hpp"
#include "wire/success.hpp"

namespace ui {
namespace {

// Stacks a caption over a masked box in the vertical layout and returns the box.
QLineEdit* AddPasswordBox(QVBoxLayout* layout, QWidget* parent, const char* name, const QString& label) {
    auto* caption = new QLabel(label, parent);
    auto* box = new QLineEdit(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setEchoMode(QLineEdit::Password);
    caption->setBuddy(box);
    layout->addWidget(caption);
    layout->addWidget(box);
    return box;
}

}  // namespace

TForm9::TForm9(AppContext& context, QWidget* owner) : QDialog(owner), context_(context) {
    setObjectName(QStringLiteral("TForm9"));
    setWindowTitle(QStringLiteral("Change Password"));

    auto* layout = new QVBoxLayout(this);
    oldpassword = AddPasswordBox(layout, this, "oldpassword", QStringLiteral("Current Password"));
    newpassword = AddPasswordBox(layout, this, "newpassword", QStringLiteral("New Password"));
    confirmpassword = AddPasswordBox(layout, this, "confirmpassword", QStringLiteral("Confirm Password"));

    auto* band = new QHBoxLayout;
    band->addStretch();
    BitBtn2 = new QPushButton(QStringLiteral("Cancel"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn1 = new QPushButton(QStringLiteral("Change"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setDefault(true);
    band->addWidget(BitBtn2);
    band->addWidget(BitBtn1);
    layout->addSpacing(8);
    layout->addLayout(band);
    setFixedWidth(280);

    // Tab runs down the three boxes, then to Cancel, then to Change.
    setTabOrder(oldpassword, newpassword);
    setTabOrder(newpassword, confirmpassword);
    setTabOrder(confirmpassword, BitBtn2);
    setTabOrder(BitBtn2, BitBtn1);

    connect(BitBtn1, &QPushButton::clicked, this, &TForm9::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
}

std::string TForm9::BuildChangePasswordRequest() const {
    // Reads the boxes as UTF-8 at the time of the call, together with the session data from the
    // context.
    return app::BuildChangePasswordRequest(context_.data, oldpassword->text().toStdString(),
                                           newpassword->text().toStdString());
}

void TForm9::BitBtn1Click() {
    // Only an empty current or new password is refused here; an empty confirmation then fails the
    // match below.
    if (newpassword->text().isEmpty() || oldpassword->text().isEmpty()) {
        context_.dialogs.ShowMessage(this, QStringLiteral("Invalid data"), QStringLiteral("Information"),
                                     MessageIcon::Information);
        return;
    }
    // Compared exactly, so trailing spaces count.
    if (confirmpassword->text() != newpassword->text()) {
        context_.dialogs.ShowMessage(this, QStringLiteral("Password confirmation failed."),
                                     QStringLiteral("Information"), MessageIcon::Information);
        return;
    }
    Guarded(context_, this, [&] {
        const auto reply = context_.service.Call(this, Client::Shared, "ChangePassword", BuildChangePasswordRequest());
        const auto verdict = wire::ApplyTestA(reply.document_element());
        // An error keeps the dialog open for another try. An outcome that is neither an error nor
        // a success does nothing more.
        if (verdict.outcome == wire::Outcome::ShowError) {
            context_.dialogs.ShowFailure(this, QString::fromStdString(verdict.error));
        } else if (verdict.outcome == wire::Outcome::Succeeded) {
            // Closes the dialog with an accepted result.
            accept();
        }
    });
}

}  // namespace ui
