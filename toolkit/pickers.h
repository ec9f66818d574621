#pragma once

#include <QCalendarWidget>
#include <QCoroTask>
#include <QDate>
#include <QLocale>
#include <QTime>

#include <optional>

class QAbstractButton;
class QButtonGroup;
class QDialogButtonBox;
class QLabel;
class QSpinBox;

namespace toolkit {

struct DatePickerOptions
{
    QDate initial;     // clamped to [first, last]; today when not given
    QDate first;       // the earliest day that can be chosen; none: no limit
    QDate last;        // the latest day that can be chosen; none: no limit
    QLocale locale;    // month and day names, first day of the week, digits
    QString title;     // a line above the chosen date; none: no line
    bool asciiDigits = false; // every figure in the digits 0-9, whatever digits the locale writes
};

struct TimePickerOptions
{
    QTime initial;     // the time it opens with; the next full hour when not given
    QLocale locale;    // 12 or 24 hours, the am/pm texts and digits
    QString title;
    QString hourLabel;   // under the hour field; none: no label
    QString minuteLabel; // under the minute field; none: no label
    bool asciiDigits = false; // the fields in the digits 0-9, whatever digits the locale writes
};

// The day as the date dialog writes it above its calendar: the weekday, the day, the month and the year in the
// locale's own order, with its own separators and words between them (its long date, with the short names of the
// weekday and the month). With asciiDigits every figure is one of 0-9, whatever digits the locale writes.
QString chosenDayText(QDate day, const QLocale& locale, bool asciiDigits);

// A month calendar with the chosen day in an accent-coloured circle and today outlined.
class CalendarView final : public QCalendarWidget
{
    Q_OBJECT
public:
    explicit CalendarView(QWidget* parent = nullptr);

    // Writes the days and the year in the digits 0-9 instead of the locale's own.
    void setAsciiDigits(bool ascii);
    // The year as the header shows it.
    QString yearText() const;
    // A day's number as its cell shows it.
    QString dayText(QDate date) const;

protected:
    void paintCell(QPainter* painter, const QRect& rect, QDate date) const override;
    void changeEvent(QEvent* event) override;

private:
    void followTheme();

    bool asciiDigits_ = false;
};

// The content of the date dialog: the chosen date written out, the calendar, Cancel and OK.
class DatePickerContent final : public QWidget
{
    Q_OBJECT
public:
    explicit DatePickerContent(const DatePickerOptions& options, QWidget* parent = nullptr);
    CalendarView* calendar() const { return calendar_; }
    // The chosen date as written above the calendar.
    QString chosenText() const;
    QDialogButtonBox* buttons() const { return buttons_; }

private:
    void showChosen();

    QLocale locale_;
    bool asciiDigits_;
    QLabel* chosen_;
    CalendarView* calendar_;
    QDialogButtonBox* buttons_;
};

// The content of the time dialog: hour and minute fields, am/pm where the locale counts 12 hours.
class TimePickerContent final : public QWidget
{
    Q_OBJECT
public:
    explicit TimePickerContent(const TimePickerOptions& options, QWidget* parent = nullptr);

    QTime time() const;
    // Hours and minutes, in the locale's digits or in 0-9 (asciiDigits).
    QSpinBox* hourField() const { return hour_; }
    QSpinBox* minuteField() const { return minute_; }
    // The am and pm buttons; none in 24-hour locales.
    QAbstractButton* amButton() const { return am_; }
    QAbstractButton* pmButton() const { return pm_; }
    QDialogButtonBox* buttons() const { return buttons_; }

    static bool uses12Hours(const QLocale& locale);

private:
    bool twelve_;
    QSpinBox* hour_;
    QSpinBox* minute_;
    QAbstractButton* am_ = nullptr;
    QAbstractButton* pm_ = nullptr;
    QDialogButtonBox* buttons_;
};

// Asks for a day in a dialog over the context's window; none when the user cancels or dismisses it.
QCoro::Task<std::optional<QDate>> pickDate(const QWidget* context, DatePickerOptions options);
// Asks for a time of day in a dialog over the context's window; none when cancelled or dismissed.
QCoro::Task<std::optional<QTime>> pickTime(const QWidget* context, TimePickerOptions options);

} // namespace toolkit
