#pragma once

#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include <QLineEdit>
#include <QPointer>
#include <QTableWidget>

#include "app/VoucherKind.hpp"
#include "app/VoucherRules.hpp"

namespace ui {

// The line grid of the voucher windows. Lines count from 1 (the title row is the header); column
// 0 is a fixed column that stays empty, column 2 (the account name) is filled by the window only.
// Keyboard: typing starts an edit, Enter ends it and moves to the next editable cell (at the last
// cell of the last line it appends a line when canAddRow allows), Tab leaves the grid, Alt+Down in
// an account code opens the account picker like the ellipsis button. In the amount column only
// digits, "." and the editing keys are typed.
class VoucherGrid : public QTableWidget {
    Q_OBJECT
public:
    enum Column { FixedColumn = 0, CodeColumn, NameColumn, DescriptionColumn, AmountColumn, CreditColumn };

    VoucherGrid(const app::VoucherKind& kind, QWidget* parent);
    ~VoucherGrid() override;

    int LineCount() const { return rowCount(); }
    int CurrentLine() const { return currentRow() + 1; }
    QString Cell(int line, int column) const;
    void SetCell(int line, int column, const QString& text);
    app::VoucherLine Line(int line) const;
    std::vector<app::VoucherLine> Lines() const;
    void WriteLine(int line, const app::VoucherLine& values);  // columns 1 to the last
    void AppendLine();
    void RemoveLine(int line);
    // Drops any open edit and leaves one blank line.
    void Reset();
    // Ends an open edit as leaving its cell would: the text is kept and EditCellDone follows.
    void FinishEditing();
    // The cell editor while an edit is open.
    QLineEdit* Editor() const { return editor_; }

    // Asked before Enter appends a line after line `line`, the last.
    std::function<bool(int line)> canAddRow;
    // The account code editor's ellipsis button: returns the text that replaces the editor's.
    std::function<QString()> ellipsisClick;

signals:
    // An edit of a cell ended with its text kept (Enter, Tab, another cell, the focus leaving).
    void EditCellDone(int line, int column);
    // The input focus went from the grid to another control of its window.
    void Exit();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;

private:
    friend class VoucherCellDelegate;

    int LastColumn() const { return columnCount() - 1; }
    void Advance();
    void MoveTo(int row, int column);
    void EndEditAndLeave(QLineEdit* editor, bool forward);
    void EndEditAndAdvance(QLineEdit* editor);
    void PickIntoEditor(QLineEdit* editor);
    void FocusChanged(QWidget* old, QWidget* now);
    bool Holds(const QWidget* widget) const;

    QPointer<QLineEdit> editor_;
    std::optional<std::pair<int, int>> edited_;  // row and column committed since the editor opened
    bool picking_ = false;                        // the account picker is open over an edit
};

}  // namespace ui
