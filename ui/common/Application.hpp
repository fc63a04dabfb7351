#pragma once

#include <QApplication>

#include "ui/common/Dialogs.hpp"

namespace ui {

// The application object. A failure that escapes an event handler is shown by the top-level error
// display and the program goes on with the next event.
class Application : public QApplication {
public:
    Application(int& argc, char** argv);

    // Not owned; without dialogs an escaped failure is written to standard error.
    void SetDialogs(Dialogs* dialogs) { dialogs_ = dialogs; }

    bool notify(QObject* receiver, QEvent* event) override;

    // The program's name, organisation (which names its settings folder) and icon. No display
    // name is set: the window system would append it to every caption ("Options — Quillmark").
    static void SetIdentity();

private:
    Dialogs* dialogs_ = nullptr;
};

}  // namespace ui
