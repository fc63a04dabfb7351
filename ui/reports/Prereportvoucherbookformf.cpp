/*
 * Builds the voucher book's parameter dialog: the shared date boxes in a grid, a row of three
 * voucher-kind boxes under it, then the shared button panel. The three getters return each box's
 * state for the report command after Show.
 */
#include "ui/reports/Prereportvoucherbookformf.hpp"

#include <QCheckBox>
#include "ui/vouchers/DatePicker.hpp"
#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace ui {
namespace {

// Every box starts ticked, so a dialog confirmed at once lists all three kinds.
QCheckBox* MakeBox(QWidget* parent, const char* name, const QString& caption) {
    auto* box = new QCheckBox(caption, parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setChecked(true);
    return box;
}

}  // namespace

TForm20::TForm20(QWidget* owner) : ReportDialog(owner, QStringLiteral("/MM/dd/yyyy")) {
    setObjectName(QStringLiteral("TForm20"));
    setWindowTitle(QStringLiteral("Voucher Book"));
    dv = MakeBox(this, "dv", QStringLiteral("Debit Vouchers"));
    cv = MakeBox(this, "cv", QStringLiteral("Credit Vouchers"));
    jv = MakeBox(this, "jv", QStringLiteral("Journal Vouchers"));

    auto* body = new QVBoxLayout(this);
    body->setContentsMargins(0, 0, 0, 0);
    auto* grid = new QGridLayout;
    grid->setContentsMargins(12, 10, 12, 4);
    AddDateBoxes(grid, 0);
    body->addLayout(grid);
    auto* kinds = new QHBoxLayout;
    kinds->setContentsMargins(12, 4, 12, 4);
    kinds->addWidget(dv);
    kinds->addWidget(cv);
    kinds->addWidget(jv);
    body->addLayout(kinds);
    // After Show and Cancel, tab moves through the two dates, then the debit, credit and journal
    // boxes from left to right.
    Finish(body, {fromdate, todate, dv, cv, jv});
    setMinimumSize(371, 157);
}

bool TForm20::DebitVouchers() const { return dv->isChecked(); }
bool TForm20::CreditVouchers() const { return cv->isChecked(); }
bool TForm20::JournalVouchers() const { return jv->isChecked(); }

}  // namespace ui
