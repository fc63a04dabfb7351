/*
 * Edits each account's opening debit and credit in a grid and saves them to the service.
 * FormCreate loads GetOpeningBalances into one row per account. The code, name and type cells are
 * read-only and tinted, and the two amount columns are edited through OpeningAmountDelegate. The
 * loaded rows are kept as loaded_. Every change in an amount column reruns RecalcTotals, which
 * fills the total boxes under the grid and sets totalsBalance_. Saving commits any open edit,
 * recomputes, asks for confirmation when the totals differ, then sends Rows() with
 * UpdateOpeningBalances. Closing goes through reject, which asks before discarding rows that
 * differ from loaded_ or an editor holding changed text.
 */
#include "ui/accounts/Openingbalancesformf.hpp"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpressionValidator>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include "ui/common/AmountFit.hpp"
#include "ui/common/Artwork.hpp"
#include "ui/common/UnsavedInput.hpp"
#include "wire/amount.hpp"
#include "wire/error.hpp"
#include "ui/common/Theme.hpp"
#include "wire/reply.hpp"
#include "wire/success.hpp"

namespace ui {
namespace {

QString FromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// "26234.5" as "26,234.50": totals are read, not typed, so they carry group separators.
QString Grouped(wire::Amount amount) {
    // Example: -1234567.5 becomes "1234567.50" and then whole "1234567". A comma goes in at 4
    // ("1234,567"), then at 1 ("1,234,567"), and the loop stops at -2. The result is
    // "-1,234,567.50".
    const std::string fixed = amount.Abs().ToFixed2();
    std::string whole = fixed.substr(0, fixed.size() - 3);
    // Inserting from the right keeps the positions still to be used unchanged.
    for (auto at = static_cast<std::ptrdiff_t>(whole.size()) - 3; at > 0; at -= 3) {
        whole.insert(static_cast<std::size_t>(at), 1, ',');
    }
    return QString::fromStdString((amount.IsNegative() ? "-" : "") + whole + fixed.substr(fixed.size() - 3));
}

QLineEdit* TotalBox(QWidget* parent, const char* name) {
    auto* box = new QLineEdit(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setReadOnly(true);
    box->setFocusPolicy(Qt::NoFocus);
    box->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    box->setFixedWidth(AmountWidth(box) + 24);  // room for the group separators too
    // A difference left shows in the alarm tint (RecalcTotals marks the box "unbalanced").
    theme::SetStyleSheet(box, QStringLiteral("QLineEdit { background: {cream}; border: 1px solid rgb(160, 160, 160); }"
                                             " QLineEdit[unbalanced=\"true\"] { background: {alarm}; }"));
    return box;
}

}  // namespace

// The amount columns: typing takes digits and points only (no minus sign: amounts are never
// negative here), and Enter moves on to the next cell.
class OpeningAmountDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        if (auto* box = qobject_cast<QLineEdit*>(editor)) {
            // The validator limits only the characters, so "1.2.3" can be typed; RecalcTotals then
            // names such text in the note.
            box->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.]*")), box));
            box->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        }
        // The editor is remembered so CommitOpenEdit and HasUnsavedInput can reach it; the
        // QPointer clears itself if the editor is deleted.
        open_ = editor;
        return editor;
    }

    void destroyEditor(QWidget* editor, const QModelIndex& index) const override {
        if (editor == open_) open_ = nullptr;
        QStyledItemDelegate::destroyEditor(editor, index);
    }

    // The editor of the cell being edited, if one is open.
    QWidget* OpenEditor() const { return open_; }

protected:
    // QStyledItemDelegate installs itself as the event filter on its editors, so this sees their
    // key presses.
    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            auto* editor = qobject_cast<QWidget*>(object);
            if (editor && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
                emit commitData(editor);
                emit closeEditor(editor, QAbstractItemDelegate::EditNextItem);
                // Returning true consumes the key, so the base class does not handle Enter as
                // well; EditNextItem moves editing to the next cell.
                return true;
            }
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }

private:
    mutable QPointer<QWidget> open_;
};

TForm16::TForm16(AppContext& context, QWidget* owner) : QDialog(owner), context_(context) {
    setObjectName(QStringLiteral("TForm16"));
    setWindowTitle(QStringLiteral("Opening Balances"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("ToolBar1"));
    bar->setIconSize(QSize(24, 24));
    QAction* save = bar->addAction(artwork::AccountToolIcon(artwork::AccountTool::Save), QString());
    save->setObjectName(QStringLiteral("ToolButton1"));
    connect(save, &QAction::triggered, this, &TForm16::ToolButton1Click);
    bar->addSeparator();
    QAction* close = bar->addAction(artwork::ToolIcon(artwork::Tool::Exit), QString());
    close->setObjectName(QStringLiteral("ToolButton4"));
    connect(close, &QAction::triggered, this, &TForm16::ToolButton4Click);
    layout->addWidget(bar);

    AdvStringGrid1 = new QTableWidget(0, ColumnCount, this);
    AdvStringGrid1->setObjectName(QStringLiteral("AdvStringGrid1"));
    AdvStringGrid1->setHorizontalHeaderLabels({QString(), QStringLiteral("ACC. Code"), QStringLiteral("ACC. Name"),
                                               QStringLiteral("ACC. Type"), QStringLiteral("Opening Debit"),
                                               QStringLiteral("Opening Credit")});
    AdvStringGrid1->verticalHeader()->hide();
    theme::FollowPaletteInCells(AdvStringGrid1);
    // One delegate serves both amount columns, so open_ tracks the single editor that can be open
    // at a time.
    amounts_ = new OpeningAmountDelegate(AdvStringGrid1);
    AdvStringGrid1->setItemDelegateForColumn(DebitColumn, amounts_);
    AdvStringGrid1->setItemDelegateForColumn(CreditColumn, amounts_);
    layout->addWidget(AdvStringGrid1, 1);
    layout->addWidget(BuildTotals());
    // The grid is loaded before itemChanged is connected, so loading does not rerun the totals
    // once per cell; the single call below does it once.
    FormCreate();
    connect(AdvStringGrid1, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (item->column() == DebitColumn || item->column() == CreditColumn) RecalcTotals();
    });
    RecalcTotals();
    // The window is as wide as every column plus the frame and some slack, but never narrower than
    // 633.
    int width = 2 * AdvStringGrid1->frameWidth() + 20;
    for (int column = 0; column < ColumnCount; ++column) width += AdvStringGrid1->columnWidth(column);
    resize(std::max(633, width), 341 + 40);
}

// Under the grid: the debit and credit totals and their difference, which tell whether the
// opening balances balance before they are saved.
QWidget* TForm16::BuildTotals() {
    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("TotalsPanel"));
    auto* row = new QHBoxLayout(panel);
    row->setContentsMargins(8, 4, 8, 4);
    totalsnote = new QLabel(panel);
    totalsnote->setObjectName(QStringLiteral("totalsnote"));
    theme::SetStyleSheet(totalsnote, QStringLiteral("color: {attention};"));
    row->addWidget(totalsnote, 1);
    const auto add = [&](const QString& caption, QLineEdit* box) {
        auto* label = new QLabel(caption, panel);
        QFont bold = label->font();
        bold.setBold(true);
        label->setFont(bold);
        label->setBuddy(box);
        row->addWidget(label);
        row->addWidget(box);
    };
    totaldebit = TotalBox(panel, "totaldebit");
    totalcredit = TotalBox(panel, "totalcredit");
    difference = TotalBox(panel, "difference");
    add(QStringLiteral("Total debit"), totaldebit);
    add(QStringLiteral("Total credit"), totalcredit);
    add(QStringLiteral("Difference"), difference);
    return panel;
}

void TForm16::RecalcTotals() {
    wire::Amount debits;
    wire::Amount credits;
    QString broken;
    // The rows stop at the first cell that fails to parse; the break below also skips the rest of
    // that row.
    for (int row = 0; row < AdvStringGrid1->rowCount() && broken.isEmpty(); ++row) {
        for (const int column : {int(DebitColumn), int(CreditColumn)}) {
            const QTableWidgetItem* cell = AdvStringGrid1->item(row, column);
            const std::string text = cell ? cell->text().toStdString() : std::string();
            // A blank or missing cell counts as zero.
            try {
                (column == DebitColumn ? debits : credits) += wire::Amount::Parse(text, {.blankIsZero = true});
            } catch (const wire::WireError&) {
                broken = QStringLiteral("Row %1: \"%2\" is not an amount.").arg(row + 1).arg(QString::fromStdString(text));
                break;
            }
        }
    }
    totalsnote->setText(broken);
    if (!broken.isEmpty()) {
        // The boxes are emptied so that totals from before the broken cell are not shown.
        for (QLineEdit* box : {totaldebit, totalcredit, difference}) box->clear();
        totalsBalance_ = true;  // the service judges the amounts themselves
        return;
    }
    totaldebit->setText(Grouped(debits));
    totalcredit->setText(Grouped(credits));
    difference->setText(Grouped((debits - credits).Abs()));
    // The difference box shows only the size of the gap, not its sign; this flag drives the tint.
    totalsBalance_ = debits == credits;
    difference->setProperty("unbalanced", !totalsBalance_);
    // Re-polishing makes the stylesheet re-check the unbalanced property selector.
    difference->style()->unpolish(difference);
    difference->style()->polish(difference);
}

void TForm16::AppendEmptyRow() {
    const int row = AdvStringGrid1->rowCount();
    AdvStringGrid1->insertRow(row);
    for (int column = 0; column < ColumnCount; ++column) {
        auto* cell = new QTableWidgetItem;
        // The columns before the debit column are shown but not editable, since ItemIsEditable is
        // left out.
        if (column < DebitColumn) {
            cell->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            theme::SetCellTint(cell, theme::Tint::Mint);
        } else {
            cell->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        }
        AdvStringGrid1->setItem(row, column, cell);
    }
}

// The row must already hold items from AppendEmptyRow, because item() would otherwise be null.
void TForm16::WriteRow(int row, const app::OpeningBalanceRow& values) {
    AdvStringGrid1->item(row, CodeColumn)->setText(FromUtf8(values.acccode));
    AdvStringGrid1->item(row, NameColumn)->setText(FromUtf8(values.accname));
    AdvStringGrid1->item(row, TypeColumn)->setText(FromUtf8(values.acctype));
    AdvStringGrid1->item(row, DebitColumn)->setText(FromUtf8(values.opendb));
    AdvStringGrid1->item(row, CreditColumn)->setText(FromUtf8(values.opencr));
}

void TForm16::FormCreate() {
    const int amount = std::max(100, AmountWidth(AdvStringGrid1));
    const int code = std::max(50, TitleWidth(AdvStringGrid1->horizontalHeader(), QStringLiteral("ACC. Code")));
    const int widths[ColumnCount] = {64, code, 200, 100, amount, amount};
    for (int column = 0; column < ColumnCount; ++column) AdvStringGrid1->setColumnWidth(column, widths[column]);
    // The grid always keeps a blank last row; each account fills it and then adds a new one. For
    // example, three accounts give four rows, and the last blank row is removed below.
    AppendEmptyRow();
    Guarded(context_, this, [&] {
        const auto reply = context_.service.Call(this, Client::PerCall, "GetOpeningBalances",
                                                 app::BuildGetOpeningBalancesRequest(context_.data));
        const auto root = reply.document_element();
        const auto verdict = wire::ApplyTestB(root);
        if (verdict.outcome == wire::Outcome::ShowError) {
            context_.dialogs.ShowFailure(this, FromUtf8(verdict.error));
        } else {
            for (auto account : wire::ListItems(root, "Accounts", "Account")) {
                // All five are read before the row is written: a broken account leaves no half
                // row that a save would send back.
                WriteRow(AdvStringGrid1->rowCount() - 1, app::ReadOpeningBalanceRow(account));
                AppendEmptyRow();
            }
        }
        // With no accounts, or after a refusal, the single blank row stays. If reading an account
        // throws, this line is skipped and the trailing blank row also stays.
        if (AdvStringGrid1->rowCount() > 1) AdvStringGrid1->removeRow(AdvStringGrid1->rowCount() - 1);
    });
    // The snapshot includes that blank row, so an unchanged blank grid does not count as unsaved
    // input.
    loaded_ = Rows();
}

std::vector<app::OpeningBalanceRow> TForm16::Rows() const {
    auto text = [this](int row, int column) {
        const QTableWidgetItem* cell = AdvStringGrid1->item(row, column);
        return cell ? cell->text().toStdString() : std::string();
    };
    std::vector<app::OpeningBalanceRow> rows;
    for (int row = 0; row < AdvStringGrid1->rowCount(); ++row) {
        rows.push_back({text(row, CodeColumn), text(row, NameColumn), text(row, TypeColumn), text(row, DebitColumn),
                        text(row, CreditColumn)});
    }
    return rows;
}

void TForm16::CommitOpenEdit() {
    if (QWidget* editor = amounts_->OpenEditor()) {
        // Committing writes the editor's text into the cell, which fires itemChanged and so reruns
        // the totals.
        emit amounts_->commitData(editor);
        emit amounts_->closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

bool TForm16::HasUnsavedInput() const {
    if (QWidget* editor = amounts_->OpenEditor()) {
        const auto* box = qobject_cast<const QLineEdit*>(editor);
        const QTableWidgetItem* cell = AdvStringGrid1->currentItem();
        // Typed text that has not been committed yet counts as unsaved. It is compared with the
        // current item, the cell being edited.
        if (box && cell && box->text() != cell->text()) return true;
    }
    return Rows() != loaded_;
}

void TForm16::reject() {
    // Escape, the close tool and closing the window all arrive here. The dialog closes only if
    // nothing is unsaved or the user agrees to discard it.
    if (MayDiscard(context_, this, HasUnsavedInput())) QDialog::reject();
}

// The save has no failure guard of its own: a failed call goes to the top-level error display.
// Totals that differ are allowed (the balances may be typed over several sittings) once the user
// has confirmed them.
void TForm16::ToolButton1Click() {
    // The amount still being typed is committed first, so it is counted in the totals and sent
    // with the save.
    CommitOpenEdit();
    RecalcTotals();
    // Totals that differ stop the save unless the user answers yes.
    if (!totalsBalance_ &&
        !context_.dialogs.Ask(this,
                              QStringLiteral("The opening debits (%1) and credits (%2) differ by %3. Save them anyway?")
                                  .arg(totaldebit->text(), totalcredit->text(), difference->text()),
                              QStringLiteral("Confirmation"))) {
        return;
    }
    try {
        // Every grid row is sent, including the lone blank row when there were no accounts.
        const auto reply = context_.service.Call(this, Client::PerCall, "UpdateOpeningBalances",
                                                 app::BuildUpdateOpeningBalancesRequest(context_.data, Rows()));
        const auto verdict = wire::ApplyTestB(reply.document_element());
        if (verdict.outcome == wire::Outcome::ShowError) {
            context_.dialogs.ShowFailure(this, FromUtf8(verdict.error));
            return;
        }
        // The saved rows become the new snapshot before the dialog closes.
        loaded_ = Rows();
        accept();
    } catch (const std::exception& failure) {
        context_.dialogs.ShowError(this, QString::fromUtf8(failure.what()));
    }
}

// The close tool goes through reject, so the discard question applies to it too.
void TForm16::ToolButton4Click() { reject(); }

}  // namespace ui
