/*
 * Sets the program's name, organisation and icon, and guards event delivery. notify hands each
 * event to QApplication, and a thrown failure's message goes to the dialogs' error display, or to
 * standard error when no dialogs are set.
 */
#include "ui/common/Application.hpp"

#include <cstdio>
#include <exception>

#include "ui/common/Artwork.hpp"

namespace ui {

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {}

void Application::SetIdentity() {
    setApplicationName(QStringLiteral("Quillmark"));
    setOrganizationName(QStringLiteral("Quillmark"));
    setWindowIcon(artwork::ApplicationIcon());
}

bool Application::notify(QObject* receiver, QEvent* event) {
    QString message;
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& failure) {
        message = QString::fromUtf8(failure.what());
    } catch (...) {
        // A failure without a message of its own is shown with an empty one.
    }
    if (dialogs_) {
        dialogs_->ShowError(activeWindow(), message);
    } else {
        std::fprintf(stderr, "%s\n", qPrintable(TopLevelErrorText(message)));
    }
    // Reached only after a failure, and reports the event as not handled.
    return false;
}

}  // namespace ui
