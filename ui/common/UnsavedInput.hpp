#pragma once

#include <QString>

#include "ui/common/AppContext.hpp"

namespace ui {

inline const QString kDiscardQuestion = QStringLiteral(
    "What you typed in this window has not been saved. Close the window and discard it?");

// Asks before a window throws away what the user typed and did not save (Esc, the close box, an
// Exit button). True when the window may close: nothing was typed, or the user agreed.
inline bool MayDiscard(AppContext& context, QWidget* window, bool typed) {
    if (!typed) return true;
    return context.dialogs.Ask(window, kDiscardQuestion, QStringLiteral("Confirmation"));
}

}  // namespace ui
