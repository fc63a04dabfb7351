/*
 * Holds what every report parameter dialog shares. The constructor makes the two date boxes and
 * the Show and Cancel buttons; a subclass places the boxes with AddDateBoxes, adds its own fields
 * and then calls Finish, which lays out the buttons and sets tab order and focus. Finish must come
 * last, because until then the buttons are in no layout.
 */
#include "ui/reports/ReportDialog.hpp"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/vouchers/DatePicker.hpp"
#include "ui/vouchers/WireDates.hpp"

namespace ui {
namespace {

// The format only changes how the box shows its date; what Show keeps goes through WireDate.
DatePicker* MakeDateBox(QWidget* parent, const char* name, const QString& format, const QDate& date) {
    auto* box = new DatePicker(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setDisplayFormat(format);
    box->setDate(date);
    return box;
}

}  // namespace

ReportDialog::ReportDialog(QWidget* owner, const QString& displayFormat) : QDialog(owner) {
    fromdate = MakeDateBox(this, "fromdate", displayFormat, QDate(2002, 11, 22));
    todate = MakeDateBox(this, "todate", displayFormat, QDate::currentDate());
    BitBtn1 = new QPushButton(QStringLiteral("Show"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn2 = new QPushButton(QStringLiteral("Cancel"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    connect(BitBtn1, &QPushButton::clicked, this, &ReportDialog::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &ReportDialog::BitBtn2Click);
}

// Labels go in row and the boxes in row + 1, so the caller's next free row is row + 2.
void ReportDialog::AddDateBoxes(QGridLayout* grid, int row) {
    auto* from = new QLabel(QStringLiteral("From"), this);
    auto* to = new QLabel(QStringLiteral("To"), this);
    from->setBuddy(fromdate);
    to->setBuddy(todate);
    grid->addWidget(from, row, 0);
    grid->addWidget(to, row, 1);
    grid->addWidget(fromdate, row + 1, 0);
    grid->addWidget(todate, row + 1, 1);
}

void ReportDialog::Finish(QBoxLayout* body, std::initializer_list<QWidget*> fields) {
    auto* panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setFrameShape(QFrame::StyledPanel);
    auto* buttons = new QHBoxLayout(panel);
    buttons->setContentsMargins(8, 6, 8, 6);
    buttons->addStretch();
    buttons->addWidget(BitBtn2);  // Cancel stands to the left of Show
    buttons->addWidget(BitBtn1);
    body->addStretch();
    body->addWidget(panel);

    BitBtn1->setDefault(true);
    QWidget* previous = BitBtn1;
    setTabOrder(previous, BitBtn2);
    previous = BitBtn2;
    for (QWidget* field : fields) {
        setTabOrder(previous, field);
        previous = field;
    }
    BitBtn1->setFocus();
}

void ReportDialog::BitBtn1Click() {
    // The from box is checked first. On a refusal the dialog stays open and the results keep their
    // earlier values.
    if (!fromdate->CommitTyped() || !todate->CommitTyped()) return;
    Confirmed_ = true;
    FromText_ = QString::fromStdString(WireDate(fromdate->date()));
    ToText_ = QString::fromStdString(WireDate(todate->date()));
    accept();
}

}  // namespace ui
