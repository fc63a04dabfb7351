#pragma once

#include <QDialog>
#include <QString>

class QBoxLayout;
class QGridLayout;
class QPushButton;

namespace ui {

class DatePicker;

// What the report parameter dialogs share: the From and To dates, Show and Cancel in a bottom
// panel, and the result the report command reads. Show takes what was typed in the date boxes
// (a text that is no date is refused there) and keeps the dates as the wire's M/d/yyyy without
// comparing them (From may lie after To); Cancel and the close box keep nothing.
class ReportDialog : public QDialog {
    Q_OBJECT
public:
    bool Confirmed() const { return Confirmed_; }
    const QString& FromText() const { return FromText_; }
    const QString& ToText() const { return ToText_; }

public slots:
    virtual void BitBtn1Click();
    void BitBtn2Click() { reject(); }

protected:
    // The dates start at 22 November 2002 and today; `format` is how the boxes show them.
    ReportDialog(QWidget* owner, const QString& displayFormat);
    // Adds the two date boxes under "From" and "To" to `grid` at `row`.
    void AddDateBoxes(QGridLayout* grid, int row);
    // Puts the button panel under `body`, and makes Show the first stop of the tab order and the
    // focus, so that Enter runs the report with the starting values; then Cancel, then `fields`.
    void Finish(QBoxLayout* body, std::initializer_list<QWidget*> fields);

    DatePicker* fromdate;
    DatePicker* todate;
    QPushButton* BitBtn1;
    QPushButton* BitBtn2;

private:
    bool Confirmed_ = false;
    QString FromText_;
    QString ToText_;
};

}  // namespace ui
