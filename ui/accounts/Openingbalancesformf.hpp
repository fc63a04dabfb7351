#pragma once

#include <vector>

#include <QDialog>

#include "app/AccountRequests.hpp"
#include "ui/common/AppContext.hpp"

class QTableWidget;

namespace ui {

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

public slots:
    void ToolButton1Click();  // save
    void ToolButton4Click();  // close

private:
    void FormCreate();
    void WriteRow(int row, const app::OpeningBalanceRow& values);
    void AppendEmptyRow();

    AppContext& context_;
    QTableWidget* AdvStringGrid1;
};

}  // namespace ui
