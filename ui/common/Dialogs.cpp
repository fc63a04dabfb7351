/*
 * Shows the client's messages. ShowFailure and ShowError pass their text through the virtual
 * ShowMessage with the application title, so any Dialogs subclass receives the final text.
 * QtDialogs shows each message as a modal QMessageBox run with exec(). The file also builds the
 * two texts of the certificate trust question, whose wording and icon depend on whether the server
 * verified through an authority before.
 */
#include "ui/common/Dialogs.hpp"

#include <QAbstractButton>
#include <QMessageBox>

namespace ui {

void Dialogs::ShowFailure(QWidget* parent, const QString& text) {
    ShowMessage(parent, text, kApplicationTitle, MessageIcon::None);
}

void Dialogs::ShowError(QWidget* parent, const QString& text) {
    ShowMessage(parent, TopLevelErrorText(text), kApplicationTitle, MessageIcon::Error);
}

// A period is added only when the last character's code is above '.'. For example, "Disk full"
// becomes "Disk full." while "Done." and "Wait..." stay as they are, and so do endings such as '!'
// or ')', whose codes are below '.'. An empty message is returned empty.
QString TopLevelErrorText(const QString& message) {
    if (!message.isEmpty() && message.back().unicode() > u'.') return message + u'.';
    return message;
}

namespace {

// Error shows as QMessageBox::Critical; the return after the switch covers a value outside the
// enum.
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
    // The box lives on the stack, and exec() blocks in a modal loop until it closes.
    QMessageBox box(ToQt(icon), caption, text, QMessageBox::Ok, parent);
    box.exec();
}

bool QtDialogs::Ask(QWidget* parent, const QString& text, const QString& caption) {
    QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::Yes | QMessageBox::No, parent);
    // Any result other than Yes, including a box dismissed another way, gives false.
    return box.exec() == QMessageBox::Yes;
}

bool QtDialogs::TrustCertificate(QWidget* parent, const TrustQuestion& question) {
    // A certificate that verified before but fails now gets the Critical icon and a "Trust Anyway"
    // button; otherwise the box shows a Warning. No is the default button in both cases, so
    // pressing Enter declines.
    QMessageBox box(question.verifiedBefore ? QMessageBox::Critical : QMessageBox::Warning, kApplicationTitle,
                    TrustQuestionText(question), QMessageBox::Yes | QMessageBox::No, parent);
    box.setInformativeText(TrustQuestionDetails(question));
    box.setDefaultButton(QMessageBox::No);
    if (question.verifiedBefore) box.button(QMessageBox::Yes)->setText(QStringLiteral("Trust Anyway"));
    return box.exec() == QMessageBox::Yes;
}

QString TrustQuestionText(const TrustQuestion& question) {
    if (question.verifiedBefore) {
        return QStringLiteral("Warning: the server %1 proved who it is through a trusted authority before, "
                              "but its certificate now does not verify: %2.")
            .arg(question.server, question.reason);
    }
    return QStringLiteral("The server %1 presents a certificate that no trusted authority vouches for: %2.")
        .arg(question.server, question.reason);
}

QString TrustQuestionDetails(const TrustQuestion& question) {
    // Both variants start with the fingerprint. After an earlier verification, the advice is to
    // trust only on the administrator's word that the certificate was replaced.
    const QString fingerprint = QStringLiteral("Its SHA-256 fingerprint is:\n%1\n\n").arg(question.sha256Fingerprint);
    if (question.verifiedBefore) {
        return fingerprint + QStringLiteral(
                                 "This is what someone intercepting the connection would present. Trust it only "
                                 "if the server's administrator tells you the certificate was replaced and gives "
                                 "you this fingerprint. Trust this certificate for this server from now on?");
    }
    return fingerprint + QStringLiteral("Compare it with the one your administrator gave you. "
                                        "Trust this certificate for this server from now on?");
}

}  // namespace ui
