#pragma once

#include <QString>

class QWidget;

namespace ui {

enum class MessageIcon { None, Information, Warning, Error, Question };

// A server certificate that no trusted authority vouches for, as the trust question shows it.
struct TrustQuestion {
    QString server;             // "host:port"
    QString sha256Fingerprint;  // upper-case hex pairs joined by ":"
    QString reason;             // why it did not verify (expired, another host's, self-signed ...)
    // The server's certificate verified through an authority on an earlier call: one that does
    // not now is what someone intercepting the connection would present.
    bool verifiedBefore = false;
};

// Every message box of the client goes through this interface, so that tests can read what would
// have been shown without blocking in a modal loop.
class Dialogs {
public:
    virtual ~Dialogs() = default;

    // A box captioned with the application title, with the given text, icon and an OK button.
    virtual void ShowMessage(QWidget* parent, const QString& text, const QString& caption, MessageIcon icon) = 0;
    // Yes/No question; true for Yes.
    virtual bool Ask(QWidget* parent, const QString& text, const QString& caption) = 0;
    // A server certificate that no trusted authority vouches for: may it be trusted from now on?
    virtual bool TrustCertificate(QWidget* parent, const TrustQuestion& question) = 0;

    // The failure display: the application title as caption, the text unchanged, no icon.
    void ShowFailure(QWidget* parent, const QString& text);
    // The top-level error display: error icon, and a period added to a message that ends in a
    // character above ".".
    void ShowError(QWidget* parent, const QString& text);
};

QString TopLevelErrorText(const QString& message);
// The trust question's text and its details (the fingerprint and what to do).
QString TrustQuestionText(const TrustQuestion& question);
QString TrustQuestionDetails(const TrustQuestion& question);

inline const QString kApplicationTitle = QStringLiteral("Quillmark");

// Message boxes on screen.
class QtDialogs : public Dialogs {
public:
    void ShowMessage(QWidget* parent, const QString& text, const QString& caption, MessageIcon icon) override;
    bool Ask(QWidget* parent, const QString& text, const QString& caption) override;
    bool TrustCertificate(QWidget* parent, const TrustQuestion& question) override;
};

}  // namespace ui
