/*
 * Reads typed dates and backs a line edit that keeps its committed date apart from its text. The
 * box shows date_ through format_. Typed text becomes a date only through CommitTyped, Enter, Up
 * or Down, or leaving the box, and each of these reads it with ReadTypedDate. A text that is no
 * date is refused: the box keeps the focus with its text selected, and the problem goes to the
 * refuse callback or to a tip. told_ holds the last refused text, so one bad text is not reported
 * twice.
 */
#include "ui/vouchers/DatePicker.hpp"

#include <QAction>
#include <QCalendarWidget>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QToolTip>

#include "ui/common/Artwork.hpp"
#include "ui/common/Dialogs.hpp"

namespace ui {
namespace {

const QString kHowToType = QStringLiteral(
    "Type the month, day and year, for example 11/28/2026 or 11282026, or pick the date from the calendar "
    "(Alt+Down).");

// These are the same four characters that the separator pattern in ReadTypedDate and the box's
// validator accept.
bool IsSeparator(QChar c) { return c == u'/' || c == u'-' || c == u'.' || c == u' '; }

// QDate rejects impossible days, so RealDate(2026, 2, 30) gives no date. The year check also
// refuses years outside 1 to 9999, which QDate itself would accept.
std::optional<QDate> RealDate(int year, int month, int day) {
    const QDate date(year, month, day);
    if (!date.isValid() || year < 1 || year > 9999) return std::nullopt;
    return date;
}

QString Quoted(const QString& text) { return QStringLiteral("\"%1\"").arg(text); }

TypedDate NotADate(const QString& text) {
    return {std::nullopt, QStringLiteral("%1 is not a date. %2").arg(Quoted(text), kHowToType)};
}

// Digits alone: the year is the last four, month and day share the rest.
TypedDate ReadDigits(const QString& text) {
    // head is the count of digits before the four-digit year, and it must cover month and day. For
    // "1312026", head is 3. A one-digit month gives 1/31/2026; a two-digit month gives 13/1, which
    // is refused. That leaves one reading.
    const qsizetype head = text.size() - 4;
    if (head < 2 || head > 4) return NotADate(text);
    const int year = text.right(4).toInt();
    std::vector<QDate> readings;
    // Only two splits are tried, so there are at most two readings. With a head of 2 only month 1
    // and day 1 fit, and with a head of 4 only month 2 and day 2.
    for (qsizetype monthDigits = 1; monthDigits <= 2; ++monthDigits) {
        const qsizetype dayDigits = head - monthDigits;
        if (dayDigits < 1 || dayDigits > 2) continue;
        const auto date = RealDate(year, text.left(monthDigits).toInt(), text.mid(monthDigits, dayDigits).toInt());
        if (date) readings.push_back(*date);
    }
    if (readings.size() == 1) return {readings.front(), {}};
    if (readings.empty()) return NotADate(text);
    // Both splits are real dates, as with "1112026" (1/11 or 11/1): the user must add separators.
    return {std::nullopt, QStringLiteral("%1 could be %2 or %3. Type the date with separators, for example %2.")
                              .arg(Quoted(text), readings[0].toString(QStringLiteral("M/d/yyyy")),
                                   readings[1].toString(QStringLiteral("M/d/yyyy")))};
}

}  // namespace

TypedDate ReadTypedDate(const QString& typed) {
    // Separators at either end are stripped, so "/11/28/2026/" reads as "11/28/2026".
    QString text = typed.trimmed();
    while (!text.isEmpty() && IsSeparator(text.front())) text.remove(0, 1);
    while (!text.isEmpty() && IsSeparator(text.back())) text.chop(1);
    if (text.isEmpty()) return {std::nullopt, QStringLiteral("The date is empty. %1").arg(kHowToType)};
    static const QRegularExpression digitsOnly(QStringLiteral("^[0-9]+$"));
    if (digitsOnly.match(text).hasMatch()) return ReadDigits(text);
    // The year group takes any number of digits, so a short year such as "1/5/26" matches here and
    // then gets its own message below instead of the general one.
    static const QRegularExpression parts(QStringLiteral("^([0-9]{1,2})[/.\\- ]+([0-9]{1,2})[/.\\- ]+([0-9]+)$"));
    const auto match = parts.match(text);
    // Messages quote the trimmed text as it was typed, with its stripped separators, not the
    // stripped text.
    if (!match.hasMatch()) return NotADate(typed.trimmed());
    if (match.captured(3).size() != 4) {
        return {std::nullopt, QStringLiteral("%1 is not a date: the year needs four digits. %2").arg(Quoted(typed.trimmed()), kHowToType)};
    }
    const auto date = RealDate(match.captured(3).toInt(), match.captured(1).toInt(), match.captured(2).toInt());
    if (!date) return NotADate(typed.trimmed());
    return {date, {}};
}

DatePicker::DatePicker(QWidget* parent) : QLineEdit(parent) {
    // Only digits and separators are accepted, up to 16 characters, which fits every form the
    // parser reads.
    setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9/.\\- ]{0,16}")), this));
    QAction* pick = addAction(artwork::CalendarIcon(), QLineEdit::TrailingPosition);
    pick->setObjectName(QStringLiteral("CalendarButton"));
    pick->setToolTip(QStringLiteral("Pick the date from a calendar (Alt+Down)"));
    connect(pick, &QAction::triggered, this, &DatePicker::ShowCalendar);
    // textEdited fires only for the user's own edits, not for setText. A changed text therefore
    // forgets the last refusal, and the next refusal is told again.
    connect(this, &QLineEdit::textEdited, this, [this] { told_.clear(); });
    // date_ starts invalid, so this always counts as a change and emits dateChanged, before
    // anything can be connected.
    setDate(QDate::currentDate());
}

void DatePicker::setDate(const QDate& date) {
    // An invalid date is ignored: the date and the text both stay as they were.
    if (!date.isValid()) return;
    const bool changed = date != date_;
    date_ = date;
    // The text is rewritten even when the date is unchanged, so typed "11282026" is replaced by
    // "11/28/2026".
    Show();
    if (changed) emit dateChanged(date_);
}

void DatePicker::setDisplayFormat(const QString& format) {
    format_ = format;
    Show();
}

void DatePicker::Show() {
    setText(date_.toString(format_));
    told_.clear();
}

bool DatePicker::CommitTyped() {
    // A text that still shows the committed date needs no parsing.
    if (text() == date_.toString(format_)) return true;
    const TypedDate typed = ReadTypedDate(text());
    if (!typed.date) {
        Refuse(typed.problem);
        return false;
    }
    setDate(*typed.date);
    return true;
}

void DatePicker::Refuse(const QString& problem) {
    // told_ is set before the user is told, so the deferred check in focusOutEvent sees this text
    // as already reported.
    told_ = text();
    setFocus(Qt::OtherFocusReason);
    selectAll();
    if (refuse) {
        refuse(problem);
    } else {
        QToolTip::showText(mapToGlobal(QPoint(0, height())), problem, this);
    }
}

void DatePicker::ShowCalendar() {
    // The calendar is created on first use and kept as a child of the box. The QPointer becomes
    // null if it is ever destroyed, and it is then built again.
    if (!calendar_) {
        calendar_ = new QCalendarWidget(this);
        calendar_->setObjectName(QStringLiteral("Calendar"));
        calendar_->setWindowFlags(Qt::Popup);
        calendar_->setGridVisible(true);
        // A click and an activation (double click or Enter) both take the date, close the popup
        // and give the focus back to the box.
        connect(calendar_, &QCalendarWidget::clicked, this, [this](QDate date) {
            setDate(date);
            calendar_->close();
            setFocus(Qt::PopupFocusReason);
        });
        connect(calendar_, &QCalendarWidget::activated, this, [this](QDate date) {
            setDate(date);
            calendar_->close();
            setFocus(Qt::PopupFocusReason);
        });
    }
    // The calendar opens on the typed date when the text reads as one, and otherwise on the
    // committed date. Opening it commits nothing.
    const TypedDate typed = ReadTypedDate(text());
    calendar_->setSelectedDate(typed.date.value_or(date_));
    calendar_->adjustSize();
    calendar_->move(mapToGlobal(QPoint(0, height())));
    calendar_->show();
    calendar_->setFocus(Qt::PopupFocusReason);
}

void DatePicker::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if ((key == Qt::Key_Down && event->modifiers() == Qt::AltModifier) || key == Qt::Key_F4) {
        ShowCalendar();
        event->accept();
        return;
    }
    if ((key == Qt::Key_Up || key == Qt::Key_Down) && event->modifiers() == Qt::NoModifier) {
        // The typed text is committed first, so Up on a typed "3/1/2026" gives 3/2/2026. If the
        // text is refused, the date does not move.
        if (CommitTyped()) setDate(date_.addDays(key == Qt::Key_Up ? 1 : -1));
        event->accept();
        return;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        // Taken here; the window then does what Enter does there (a report dialog's Show).
        if (!CommitTyped()) {
            // A refused text stops the Enter here, so the window never acts on a date it does not
            // hold.
            event->accept();
            return;
        }
    }
    QLineEdit::keyPressEvent(event);
}

// Leaving the box for another control of its window takes what was typed; the focus going to
// another window (the calendar, a message box) is no leaving.
void DatePicker::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    const auto reason = event->reason();
    // The focus leaving for a popup or another window is skipped, so no refusal is raised while
    // the calendar or a message box is open.
    if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason) return;
    // Text that matches the committed date has nothing to take.
    if (text() == date_.toString(format_)) return;
    const TypedDate typed = ReadTypedDate(text());
    if (typed.date) {
        setDate(*typed.date);
        return;
    }
    // Told once the move has finished, so no message box opens inside the focus change; a save
    // that already refused this text has told the user.
    QTimer::singleShot(0, this, [this, problem = typed.problem] {
        // If the text reads as a date by the time the timer runs, there is nothing to refuse.
        if (ReadTypedDate(text()).date) return;
        // A text already refused only gets the focus and the selection back, with no second
        // message.
        if (told_ == text()) {
            setFocus(Qt::OtherFocusReason);
            selectAll();
            return;
        }
        Refuse(problem);
    });
}

// Only date boxes that already exist when this runs are covered; any box created later keeps the
// default tip. `dialogs` is captured by reference and must outlive those boxes.
void TellDateRefusals(QWidget* window, Dialogs& dialogs) {
    for (DatePicker* box : window->findChildren<DatePicker*>()) {
        box->refuse = [window, &dialogs](const QString& message) {
            dialogs.ShowMessage(window, message, QStringLiteral("Warning"), MessageIcon::Warning);
        };
    }
}

}  // namespace ui
