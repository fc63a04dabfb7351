/*
 * Builds the period-only report dialog. Only the from and to date boxes, in MM/dd/yyyy form, go
 * into row 0 of the grid, and both are handed to Finish along with the body.
 */
#include "ui/reports/Prereportgeneralformf.hpp"

#include "ui/vouchers/DatePicker.hpp"
#include <QGridLayout>
#include <QVBoxLayout>

namespace ui {

TForm21::TForm21(QWidget* owner) : ReportDialog(owner, QStringLiteral("MM/dd/yyyy")) {
    setObjectName(QStringLiteral("TForm21"));
    auto* body = new QVBoxLayout(this);
    body->setContentsMargins(0, 0, 0, 0);
    auto* grid = new QGridLayout;
    grid->setContentsMargins(12, 10, 12, 4);
    AddDateBoxes(grid, 0);
    body->addLayout(grid);
    Finish(body, {fromdate, todate});
    setMinimumSize(236, 98);
}

}  // namespace ui
