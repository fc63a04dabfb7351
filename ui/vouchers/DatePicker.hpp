#pragma once

#include <QDateEdit>

namespace ui {

// A date box that Tab leaves at once, like every other box, so that entry flows with the keyboard;
// the arrow keys and the cursor move between its month, day and year.
class DatePicker : public QDateEdit {
public:
    using QDateEdit::QDateEdit;

protected:
    bool focusNextPrevChild(bool next) override { return QWidget::focusNextPrevChild(next); }
};

}  // namespace ui
