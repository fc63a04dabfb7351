#include "ui/common/Dialogs.hpp"

#include <QMessageBox>

namespace ui {

void Dialogs::ShowFailure(QWidget* parent, const QString& text) {
    ShowMessage(parent, text, kApplicationTitle, MessageIcon::None);
}

void Dialogs::ShowError(QWidget* parent, const QString& text) {
    ShowMessage(parent, TopLevelErrorText(text), kApplicationTitle, MessageIcon::Error);
}

QString TopLevelErrorText(const QString& message) {
    if (!message.isEmpty() && message.back().unicode() > u'.') return message + u'.';
    return message;
}

namespace {

QMessageBox::Icon ToQt(MessageIcon icon) {
    switch (icon) {
        case MessageIcon::None: return QMessageBox::NoIcon;
        case MessageIcon::Information: return QMessageBox::Information;
        case MessageIcon::Warning: return QMessageBox::Warning;
        case MessageIcon::Error: return QMessageBox::Critical;
        case MessageIcon::Question: return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

}  // namespace

void QtDialogs::ShowMessage(QWidget* parent, const QString& text, const QString& caption, MessageIcon icon) {
    QMessageBox box(ToQt(icon), caption, text, QMessageBox::Ok, parent);
    box.exec();
}

bool QtDialogs::Ask(QWidget* parent, const QString& text, const QString& caption) {
    QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::Yes | QMessageBox::No, parent);
    return box.exec() == QMessageBox::Yes;
}

bool QtDialogs::TrustCertificate(QWidget* parent, const QString& server, const QString& sha256Fingerprint) {
    QMessageBox box(QMessageBox::Warning, kApplicationTitle,
                    QStringLiteral("The server %1 presents a certificate that no trusted authority vouches for.")
                        .arg(server),
                    QMessageBox::Yes | QMessageBox::No, parent);
    box.setInformativeText(
        QStringLiteral("Its SHA-256 fingerprint is:\n%1\n\nCompare it with the one your administrator gave you. "
                       "Trust this certificate for this server from now on?")
            .arg(sha256Fingerprint));
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

}  // namespace ui
