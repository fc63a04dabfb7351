#pragma once

#include <deque>
#include <optional>
#include <string>

#include <QApplication>
#include <QTest>
#include <QWidget>

#include "ui/common/AppContext.hpp"
#include "ui/vouchers/VoucherEditor.hpp"

namespace test_support {

// Shows `window` and makes it the active window, so that keys and focus moves behave as on screen.
inline bool Activate(QWidget& window) {
    window.show();
    QApplication::setActiveWindow(&window);
    return QTest::qWaitForWindowActive(&window);
}

// Keys go to whatever holds the focus, one by one, as a user types them.
inline void Keys(const QString& text) {
    for (const QChar c : text) QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
}
inline void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(QApplication::focusWidget(), key, modifiers);
}

// Types one line of a voucher from its account code on: each text is typed into its cell and
// ended with Enter (so Enter in the last cell asks for a new line). Empty texts are skipped cells.
inline void TypeLine(const QStringList& cells) {
    for (const QString& cell : cells) {
        Keys(cell);
        Press(Qt::Key_Return);
    }
}

// The lines of a voucher window's grid as "code|name|description|amount[|credit]".
inline QStringList GridLines(const ui::VoucherEditor& window) {
    QStringList lines;
    const auto* grid = window.Grid();
    for (int line = 1; line <= grid->LineCount(); ++line) {
        QStringList cells;
        for (int column = 1; column < grid->columnCount(); ++column) cells << grid->Cell(line, column);
        lines << cells.join('|');
    }
    return lines;
}

// The account picker's answers, taken in turn; counts how often it was opened.
struct ScriptedPicker {
    std::deque<std::optional<ui::AccountChoice>> answers;
    int opened = 0;

    void Install(ui::AppContext& context) {
        context.pickAccount = [this](ui::AppContext&, QWidget*) -> std::optional<ui::AccountChoice> {
            ++opened;
            if (answers.empty()) return std::nullopt;
            auto answer = answers.front();
            answers.pop_front();
            return answer;
        };
    }
};

}  // namespace test_support
