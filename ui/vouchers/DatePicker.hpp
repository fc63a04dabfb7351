#pragma once

#include <functional>
#include <optional>

#include <QDate>
#include <QLineEdit>
#include <QPointer>
#include <QString>

#include <QCalendarWidget>

namespace ui {

class Dialogs;

// What a typed date reads as: the date, or why it is none (a message for the user).
struct TypedDate {
    std::optional<QDate> date;
    QString problem;
};

// Reads a date typed as month, day and year: with separators ("11/28/2026", "1-5-2026",
// "1.5.2026"; leading and trailing separators are ignored), or as digits alone where they can be
// read one way only ("11282026", "152026", and "1312026", which can only be 1/31/2026). The year
// has four digits. A text that is no real date, or that could be two dates, has a problem.
TypedDate ReadTypedDate(const QString& text);

// A date box: the date is typed in full, with or without separators, or picked from a calendar
// (the button at its right end, or Alt+Down). What was typed is taken when the box is left or
// Enter is pressed; a text that is not a date is refused there and then: the box keeps the focus
// and the user is told why. Up and Down move the date by a day.
class DatePicker : public QLineEdit {
    Q_OBJECT
public:
    explicit DatePicker(QWidget* parent = nullptr);

    QDate date() const { return date_; }
    void setDate(const QDate& date);
    // How the box shows its date ("MM/dd/yyyy"); typing follows the rules above whatever it is.
    void setDisplayFormat(const QString& format);
    const QString& displayFormat() const { return format_; }

    // Takes what has been typed. True when the box holds a date; false when the text is not one,
    // after the user has been told (windows call it before they use the date).
    bool CommitTyped();
    // Opens the calendar under the box.
    void ShowCalendar();
    QCalendarWidget* Calendar() const { return calendar_; }

    // Tells the user why a typed text was refused; by default a tip under the box.
    std::function<void(const QString& message)> refuse;

signals:
    void dateChanged(const QDate& date);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void Refuse(const QString& problem);
    void Show();

    QDate date_;
    QString format_ = QStringLiteral("MM/dd/yyyy");
    QString told_;  // the refused text the user was last told about
    QPointer<QCalendarWidget> calendar_;
};

// Every date box of `window` tells its refusals with a warning box of `dialogs`.
void TellDateRefusals(QWidget* window, Dialogs& dialogs);

}  // namespace ui
