#include "app/tasks/task_reminder_prompts.h"

#include "app/l10n/gen/app_localizations.h"
#include "app/common/navigation.h"
#include "platform/clock.h"
#include "platform/share_service.h"
#include "toolkit/pickers.h"

#include <QWidget>

namespace tasks_screen {

namespace {

// The locale of the catalogue for the pickers' names; their figures are written in 0-9 as everywhere else in
// the app.
QLocale localeOf(const AppLocalizations& l10n)
{
    return QLocale(l10n.localeTag);
}

} // namespace

QCoro::Task<std::optional<QDate>> pickDay(QWidget* over, DayRange range, const AppLocalizations& l10n)
{
    toolkit::DatePickerOptions options;
    options.first = range.first;
    options.initial = range.initial;
    options.last = range.last;
    options.locale = localeOf(l10n);
    options.asciiDigits = true;
    co_return co_await toolkit::pickDate(over, options);
}

QCoro::Task<std::optional<QDateTime>> askReminderTime(QWidget* over, const AppLocalizations& l10n)
{
    QPointer<QWidget> self(over);
    const QDateTime now = Clock::instance().now();
    const DayRange range = reminderRange(now);
    const QLocale locale = localeOf(l10n);
    const std::optional<QDate> day = co_await pickDay(over, range, l10n);
    if (!self || !day)
        co_return std::nullopt;
    toolkit::TimePickerOptions timeOptions;
    timeOptions.initial = reminderInitialTime(now);
    timeOptions.locale = locale;
    timeOptions.asciiDigits = true;
    const std::optional<QTime> time = co_await toolkit::pickTime(over, timeOptions);
    if (!self || !time)
        co_return std::nullopt;
    co_return QDateTime(*day, *time);
}

QCoro::Task<> remind(QPointer<QWidget> page, Json task, QDate day, QTime time,
                     std::shared_ptr<const AppLocalizations> l10n)
{
    // Its answer goes to the window the user asked in, also when the page has gone meanwhile.
    const QPointer<QWidget> window = page ? page->window() : nullptr;
    const QString said = co_await scheduleReminder(std::move(task), day, time, l10n);
    navigation::showMessage(window, said);
}

QCoro::Task<> share(QPointer<QWidget> page, Json task, std::shared_ptr<const AppLocalizations> l10n)
{
    const QString text = shareText(task, *l10n);
    const QString subject = taskText(task, *l10n);
    co_await ShareService::instance().shareText(page, text, subject);
}

} // namespace tasks_screen
