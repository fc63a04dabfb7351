#include "ui/accounts/Openingbalancesformf.hpp"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include "ui/common/Artwork.hpp"
#include "ui/common/Theme.hpp"
#include "wire/reply.hpp"
#include "wire/success.hpp"

namespace ui {
namespace {

QString FromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The amount columns: typing takes digits and points only (no minus sign: amounts are never
// negative here), and Enter moves on to the next cell.
class AmountDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        if (auto* box = qobject_cast<QLineEdit*>(editor)) {
            box->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.]*")), box));
        }
        return editor;
    }

protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            auto* editor = qobject_cast<QWidget*>(object);
            if (editor && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
                emit commitData(editor);
                emit closeEditor(editor, QAbstractItemDelegate::EditNextItem);
                return true;
            }
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }
};

}  // namespace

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
    auto* amounts = new AmountDelegate(AdvStringGrid1);
    AdvStringGrid1->setItemDelegateForColumn(DebitColumn, amounts);
    AdvStringGrid1->setItemDelegateForColumn(CreditColumn, amounts);
    layout->addWidget(AdvStringGrid1, 1);
    resize(633, 341);
    FormCreate();
}

void TForm16::AppendEmptyRow() {
    const int row = AdvStringGrid1->rowCount();
    AdvStringGrid1->insertRow(row);
    for (int column = 0; column < ColumnCount; ++column) {
        auto* cell = new QTableWidgetItem;
        if (column < DebitColumn) {
            cell->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            theme::SetCellTint(cell, theme::Tint::Mint);
        }
        AdvStringGrid1->setItem(row, column, cell);
    }
}

void TForm16::WriteRow(int row, const app::OpeningBalanceRow& values) {
    AdvStringGrid1->item(row, CodeColumn)->setText(FromUtf8(values.acccode));
    AdvStringGrid1->item(row, NameColumn)->setText(FromUtf8(values.accname));
    AdvStringGrid1->item(row, TypeColumn)->setText(FromUtf8(values.acctype));
    AdvStringGrid1->item(row, DebitColumn)->setText(FromUtf8(values.opendb));
    AdvStringGrid1->item(row, CreditColumn)->setText(FromUtf8(values.opencr));
}

void TForm16::FormCreate() {
    const int widths[ColumnCount] = {64, 50, 200, 100, 100, 100};
    for (int column = 0; column < ColumnCount; ++column) AdvStringGrid1->setColumnWidth(column, widths[column]);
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
        if (AdvStringGrid1->rowCount() > 1) AdvStringGrid1->removeRow(AdvStringGrid1->rowCount() - 1);
    });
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

// The save has no failure guard of its own: a failed call goes to the top-level error display.
void TForm16::ToolButton1Click() {
    try {
        const auto reply = context_.service.Call(this, Client::PerCall, "UpdateOpeningBalances",
                                                 app::BuildUpdateOpeningBalancesRequest(context_.data, Rows()));
        const auto verdict = wire::ApplyTestB(reply.document_element());
        if (verdict.outcome == wire::Outcome::ShowError) {
            context_.dialogs.ShowFailure(this, FromUtf8(verdict.error));
            return;
        }
        accept();
    } catch (const std::exception& failure) {
        context_.dialogs.ShowError(this, QString::fromUtf8(failure.what()));
    }
}

void TForm16::ToolButton4Click() { reject(); }

}  // namespace ui
