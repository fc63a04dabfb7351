/*
 * Builds the trial balance's parameter dialog: the shared From and To boxes fill grid rows 0 and
 * 1, the openings box sits under them in row 2, and the shared button panel closes the layout.
 */
#include "ui/reports/Prereporttrialbalanceformf.hpp"

#include <QCheckBox>
#include "ui/vouchers/DatePicker.hpp"
#include <QGridLayout>
#include <QVBoxLayout>

namespace ui {

TForm23::TForm23(QWidget* owner) : ReportDialog(owner, QStringLiteral("MM/dd/yyyy")) {
    setObjectName(QStringLiteral("TForm23"));
    setWindowTitle(QStringLiteral("Trial Balance"));
    CheckBox1 = new QCheckBox(QStringLiteral("Show trial balance with openings"), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    auto* body = new QVBoxLayout(this);
    body->setContentsMargins(0, 0, 0, 0);
    auto* grid = new QGridLayout;
    grid->setContentsMargins(12, 10, 12, 4);
    AddDateBoxes(grid, 0);
    grid->addWidget(CheckBox1, 2, 0, 1, 2);
    body->addLayout(grid);
    Finish(body, {fromdate, todate, CheckBox1});
    setMinimumSize(236, 119);
}

// The report command reads this after Show to choose between the layouts with and without
// openings.
bool TForm23::WithOpenings() const { return CheckBox1->isChecked(); }

}  // namespace ui
