#pragma once

#include <vector>

#include <QDialog>

#include "app/AccountRequests.hpp"
#include "ui/common/AppContext.hpp"

class QLabel;
class QLineEdit;
class QTableWidget;

namespace ui {

class OpeningAmountDelegate;

// The opening balances: one row per account the service offers, with its opening debit and
// credit, which the user types and saves all at once.
class TForm16 : public QDialog {
    Q_OBJECT
public:
    // Grid columns; column 0 is the grid's fixed column.
    enum Column { CodeColumn = 1, NameColumn, TypeColumn, DebitColumn, CreditColumn, ColumnCount };

    TForm16(AppContext& context, QWidget* owner);

    QTableWidget* Grid() const { return AdvStringGrid1; }
    // The data rows as they stand (grid rows 1 to the last).
    std::vector<app::OpeningBalanceRow> Rows() const;
    // True when rows differ from what the service sent, an open cell edit included.
    bool HasUnsavedInput() const;

public slots:
    void ToolButton1Click();  // save
    void ToolButton4Click();  // close
    // Esc, the close box and ToolButton4: asks first when typed amounts would be lost.
    void reject() override;

private:
    void FormCreate();
    void WriteRow(int row, const app::OpeningBalanceRow& values);
    void AppendEmptyRow();
    QWidget* BuildTotals();
    // Ends an open cell edit, keeping its text: the tool bar's buttons take no focus, so the
    // editor would otherwise still hold the last amount typed when Save is pressed.
    void CommitOpenEdit();
    void RecalcTotals();

    AppContext& context_;
    QTableWidget* AdvStringGrid1;
    OpeningAmountDelegate* amounts_ = nullptr;
    QLineEdit* totaldebit = nullptr;
    QLineEdit* totalcredit = nullptr;
    QLineEdit* difference = nullptr;
    QLabel* totalsnote = nullptr;
    std::vector<app::OpeningBalanceRow> loaded_;  // the rows as the service sent them
    bool totalsBalance_ = true;
};

}  // namespace ui
