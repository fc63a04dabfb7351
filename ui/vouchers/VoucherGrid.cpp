/*
 * Shows voucher lines in a QTableWidget whose delegate creates a line-edit editor for each cell
 * and filters that editor's keys, handing Enter, Tab and Alt+Down back to the grid. The grid
 * tracks the open editor in editor_ and the cell last committed in edited_. Its closeEditor
 * override turns a committed cell into one EditCellDone signal with a 1-based line.
 * Application-wide focus changes are watched so that leaving the grid for another control of the
 * same window finishes the edit and emits Exit. Callers address lines from 1, and line n is row n
 * - 1.
 */
#include "ui/vouchers/VoucherGrid.hpp"

#include <algorithm>

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStyledItemDelegate>

#include "ui/common/AmountFit.hpp"
#include "ui/common/Artwork.hpp"
#include "ui/common/Theme.hpp"

namespace ui {
namespace {

// This property is stored on each editor so that eventFilter can learn its column from the widget
// alone.
const char* const kColumnProperty = "voucherColumn";

QString FromUtf8(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// The amount column's key filter: digits, the point, backspace, tab, enter and delete (127).
// Keys that type nothing (arrows, Home, End) are not characters and always pass.
bool AmountKeyPasses(const QString& typed) {
    // Only the first character is checked: "5" and "." pass, "a" is swallowed, and the empty text
    // of an arrow key passes.
    if (typed.isEmpty()) return true;
    const char16_t c = typed.front().unicode();
    return (c >= u'0' && c <= u'9') || c == u'.' || c == 8 || c == 9 || c == 13 || c == 127;
}

}  // namespace

// Creates the cell editors and gives them the grid's keyboard rules.
class VoucherCellDelegate : public QStyledItemDelegate {
public:
    explicit VoucherCellDelegate(VoucherGrid* grid) : QStyledItemDelegate(grid), grid_(grid) {}

    // Each editor is a frameless line edit tagged with its column.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override {
        auto* box = new QLineEdit(parent);
        box->setObjectName(QStringLiteral("CellEditor"));
        box->setFrame(false);
        box->setProperty(kColumnProperty, index.column());
        // Only code-column editors get the trailing ellipsis action. Triggering it runs
        // PickIntoEditor on that same editor.
        if (index.column() == VoucherGrid::CodeColumn) {
            QAction* ellipsis = box->addAction(artwork::EllipsisIcon(), QLineEdit::TrailingPosition);
            ellipsis->setObjectName(QStringLiteral("EllipsisButton"));
            ellipsis->setToolTip(QStringLiteral("Choose an account (Alt+Down)"));
            QObject::connect(ellipsis, &QAction::triggered, grid_, [grid = grid_, box] { grid->PickIntoEditor(box); });
        }
        // Amount and credit editors are right-aligned to match their cells.
        if (index.column() >= VoucherGrid::AmountColumn) box->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // Records the new editor as the open one. Clearing edited_ here means a commit made before
        // this editor opened is never reported when this editor closes.
        grid_->editor_ = box;
        grid_->edited_.reset();
        return box;
    }

    // Records the cell only after its text is written. Escape closes the editor without
    // committing, so setModelData is not called and closeEditor emits no EditCellDone.
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
        QStyledItemDelegate::setModelData(editor, model, index);
        grid_->edited_ = std::pair(index.row(), index.column());
    }

protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        auto* box = qobject_cast<QLineEdit*>(object);
        if (!box) return QStyledItemDelegate::eventFilter(object, event);
        // Returning false without calling the base keeps it from committing and closing the editor
        // while the picker window holds the focus.
        if (event->type() == QEvent::FocusOut && grid_->picking_) return false;  // the picker keeps the edit open
        if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            const int column = box->property(kColumnProperty).toInt();
            switch (key->key()) {
                case Qt::Key_Return:
                // Each handled key returns true so the base filter and the editor do not also act
                // on it.
                case Qt::Key_Enter: grid_->EndEditAndAdvance(box); return true;
                case Qt::Key_Tab: grid_->EndEditAndLeave(box, true); return true;
                case Qt::Key_Backtab: grid_->EndEditAndLeave(box, false); return true;
                case Qt::Key_Down:
                    // The modifiers are compared exactly, so Alt+Shift+Down is not taken as a
                    // pick.
                    if (column == VoucherGrid::CodeColumn && key->modifiers() == Qt::AltModifier) {
                        grid_->PickIntoEditor(box);
                        return true;
                    }
                    break;
                case Qt::Key_Escape: break;  // drops the edit; it types nothing
                default:
                    // Only the AmountColumn editor filters its keys. A key that fails the check is
                    // swallowed and types nothing.
                    if (column == VoucherGrid::AmountColumn && !AmountKeyPasses(key->text())) return true;
                    break;
            }
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }

private:
    VoucherGrid* grid_;
};

VoucherGrid::VoucherGrid(const app::VoucherKind& kind, QWidget* parent)
    : QTableWidget(0, kind.journal ? CreditColumn + 1 : AmountColumn + 1, parent) {
    setObjectName(QStringLiteral("AdvStringGrid1"));
    QStringList titles{QString(), QStringLiteral("ACC. Code"), QStringLiteral("ACC. Name"), QStringLiteral("Description"),
                       FromUtf8(std::string(kind.amountTitles[0]))};
    if (kind.journal) titles << FromUtf8(std::string(kind.amountTitles[1]));
    setHorizontalHeaderLabels(titles);
    QFont bold = horizontalHeader()->font();
    bold.setBold(true);
    horizontalHeader()->setFont(bold);
    horizontalHeader()->setFixedHeight(22);
    horizontalHeader()->setStretchLastSection(false);
    verticalHeader()->hide();
    // The cells follow the palette; the fixed column's cells are tinted separately in AppendLine.
    theme::FollowPaletteInCells(this);
    setColumnWidth(FixedColumn, 64);
    // Text columns keep their nominal widths unless their title needs more.
    for (int i = 0; i < 3; ++i) {
        const int column = CodeColumn + i;
        // i = 0..2 covers the code, name and description columns. For example, a nominal width of
        // 60 becomes 75 when the title needs 75.
        setColumnWidth(column, std::max(kind.textColumnWidths[static_cast<std::size_t>(i)],
                                        TitleWidth(horizontalHeader(), titles[column])));
    }
    // Amount columns show at least twelve digits and two decimals whole, wider than their
    // nominal widths where the font needs it.
    setColumnWidth(AmountColumn, std::max(kind.amountColumnWidths[0], AmountWidth(this)));
    if (kind.journal) setColumnWidth(CreditColumn, std::max(kind.amountColumnWidths[1], AmountWidth(this)));
    setShowGrid(true);
    setSelectionMode(QAbstractItemView::ContiguousSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // AnyKeyPressed makes typing in a selected cell open its editor.
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
    setTabKeyNavigation(false);  // Enter moves between cells; Tab goes on to the next control
    setItemDelegate(new VoucherCellDelegate(this));
    // The connection listens to the whole application's focus changes; the destructor removes it.
    connect(qApp, &QApplication::focusChanged, this, &VoucherGrid::FocusChanged);
    // Reset runs last, when editor_ is still null, so the grid starts with one blank line and its
    // current cell on the code column.
    Reset();
}

// Focus moves while the grid's own widgets are torn down are no leaving of the grid.
VoucherGrid::~VoucherGrid() { disconnect(qApp, &QApplication::focusChanged, this, &VoucherGrid::FocusChanged); }

QString VoucherGrid::Cell(int line, int column) const {
    // A line or column with no item, including one out of range, reads as an empty string.
    const QTableWidgetItem* cell = item(line - 1, column);
    return cell ? cell->text() : QString();
}

// This needs an existing item, so line must be between 1 and LineCount and column below
// columnCount.
void VoucherGrid::SetCell(int line, int column, const QString& text) { item(line - 1, column)->setText(text); }

app::VoucherLine VoucherGrid::Line(int line) const {
    // Columns past the column count read as empty, so a non-journal line always has an empty
    // credit.
    const auto text = [&](int column) { return column < columnCount() ? Cell(line, column).toStdString() : std::string(); };
    return {text(CodeColumn), text(NameColumn), text(DescriptionColumn), text(AmountColumn), text(CreditColumn)};
}

std::vector<app::VoucherLine> VoucherGrid::Lines() const {
    std::vector<app::VoucherLine> lines;
    lines.reserve(static_cast<std::size_t>(LineCount()));
    for (int line = 1; line <= LineCount(); ++line) lines.push_back(Line(line));
    return lines;
}

void VoucherGrid::WriteLine(int line, const app::VoucherLine& values) {
    SetCell(line, CodeColumn, FromUtf8(values.acccode));
    SetCell(line, NameColumn, FromUtf8(values.accname));
    SetCell(line, DescriptionColumn, FromUtf8(values.description));
    SetCell(line, AmountColumn, FromUtf8(values.amount));
    // The credit is written only when the grid has a credit column; otherwise values.credit is
    // dropped.
    if (columnCount() > CreditColumn) SetCell(line, CreditColumn, FromUtf8(values.credit));
}

void VoucherGrid::AppendLine() {
    const int row = rowCount();
    insertRow(row);
    for (int column = 0; column < columnCount(); ++column) {
        // Every cell gets an item so that Cell and SetCell find one. The fixed column is enabled
        // only (not selectable or editable) and tinted. The name column can be selected but not
        // edited. Every other column keeps the item's default, editable flags.
        auto* cell = new QTableWidgetItem;
        if (column == FixedColumn) {
            cell->setFlags(Qt::ItemIsEnabled);
            theme::SetCellTint(cell, theme::Tint::Mint);
        } else if (column == NameColumn) {
            cell->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        }
        if (column >= AmountColumn) cell->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        setItem(row, column, cell);
    }
}

// line is 1-based.
void VoucherGrid::RemoveLine(int line) { removeRow(line - 1); }

void VoucherGrid::Reset() {
    // Calls the base closeEditor, not the override, and reverts. The next lines then clear the
    // tracking by hand, so a reset never emits EditCellDone.
    if (editor_) QTableWidget::closeEditor(editor_, QAbstractItemDelegate::RevertModelCache);
    editor_ = nullptr;
    edited_.reset();
    // Dropping every row before appending one leaves exactly one blank line.
    setRowCount(0);
    AppendLine();
    setCurrentCell(0, CodeColumn);
}

// Without an open editor there is nothing to finish. Otherwise it commits first, so setModelData
// records the cell, then closes through the override, which emits EditCellDone.
void VoucherGrid::FinishEditing() {
    if (!editor_) return;
    QLineEdit* editor = editor_;
    commitData(editor);
    closeEditor(editor, QAbstractItemDelegate::NoHint);
}

void VoucherGrid::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
    QTableWidget::closeEditor(editor, hint);
    // editor_ is cleared only when the editor closing is the open one.
    if (editor == editor_) editor_ = nullptr;
    // std::exchange empties edited_ as it reads it, so each commit is reported once. For example,
    // row 2, column 4 becomes EditCellDone(3, 4).
    if (const auto edited = std::exchange(edited_, std::nullopt)) emit EditCellDone(edited->first + 1, edited->second);
}

void VoucherGrid::keyPressEvent(QKeyEvent* event) {
    // This handles Enter when no editor is open; Enter inside an editor is handled by the
    // delegate's filter.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        Advance();
        event->accept();
        return;
    }
    QTableWidget::keyPressEvent(event);
}

// The commit comes before the close so the text is kept. The close comes before Advance so
// EditCellDone reports the old cell before the current cell moves.
void VoucherGrid::EndEditAndAdvance(QLineEdit* editor) {
    commitData(editor);
    closeEditor(editor, QAbstractItemDelegate::NoHint);
    Advance();
}

void VoucherGrid::EndEditAndLeave(QLineEdit* editor, bool forward) {
    commitData(editor);
    closeEditor(editor, QAbstractItemDelegate::NoHint);
    // Tab navigation inside the table is off, so this moves the focus out of the grid. That focus
    // change reaches FocusChanged, which emits Exit.
    focusNextPrevChild(forward);
}

// The next editable cell in reading order; past the last cell of the last line, a new line when
// canAddRow allows it, and otherwise nowhere.
void VoucherGrid::Advance() {
    // currentRow and currentColumn are -1 when there is no current cell, so they are clamped to 0.
    // From column 0 the next column is then the code column.
    const int row = std::max(currentRow(), 0);
    int column = std::max(currentColumn(), 0) + 1;
    // The name column is never edited, so Advance skips it: from the code column (1) it goes to
    // the description (3).
    if (column == NameColumn) ++column;
    // In a 5-column grid, from the description (3) the next column is 4, which is no more than
    // LastColumn 4, so the move stays on the same line. From the amount (4) the next column is 5,
    // so the move goes to the code column of the next line.
    if (column <= LastColumn()) return MoveTo(row, column);
    if (row + 1 < rowCount()) return MoveTo(row + 1, CodeColumn);
    // An empty canAddRow never appends. It is given row + 1, the 1-based number of the current
    // last line.
    if (canAddRow && canAddRow(row + 1)) {
        AppendLine();
        MoveTo(row + 1, CodeColumn);
    }
}

void VoucherGrid::MoveTo(int row, int column) {
    // ClearAndSelect leaves only the target cell selected, and edit then opens its editor through
    // the delegate.
    setCurrentCell(row, column, QItemSelectionModel::ClearAndSelect);
    edit(currentIndex());
}

void VoucherGrid::PickIntoEditor(QLineEdit* editor) {
    // The QPointer lets the code check afterwards whether the editor still exists after
    // ellipsisClick returns.
    const QPointer<QLineEdit> box(editor);
    picking_ = true;
    // While picking_ is set, the delegate keeps the editor open through its loss of focus. Without
    // a callback, the editor's text is replaced by an empty string.
    const QString code = ellipsisClick ? ellipsisClick() : QString();
    picking_ = false;
    if (box) {
        box->setText(code);
        box->setFocus();
    }
}

// A null widget is never held. The grid itself and any widget inside it, including an open cell
// editor, are held.
bool VoucherGrid::Holds(const QWidget* widget) const { return widget && (widget == this || isAncestorOf(widget)); }

// Only a move to another control of the same window counts as leaving: another window taking the
// focus (the account picker, a message box) leaves the lines alone.
void VoucherGrid::FocusChanged(QWidget* old, QWidget* now) {
    // For example, a click from a cell editor onto the description box of the same window passes
    // these checks. A move to the picker's window, to no widget at all, or between the grid's own
    // widgets is ignored.
    if (!Holds(old) || Holds(now) || !now || now->window() != window()) return;
    FinishEditing();
    emit Exit();
}

}  // namespace ui
