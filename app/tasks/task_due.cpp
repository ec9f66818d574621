#include "app/tasks/task_due.h"

#include "app/backend/meeting_record.h"
#include "app/l10n/gen/app_localizations.h"
#include "app/l10n/l10n.h"
#include "app/common/date_format.h"

#include <QRegularExpression>

namespace task_due {

std::optional<QDate> dueDate(const Json& task)
{
    static const QRegularExpression shape(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    const std::optional<QString> text = meeting_record::string(task, "due_date");
    if (!text || !shape.match(*text).hasMatch())
        return std::nullopt;
    const QDate day = QDate::fromString(*text, QStringLiteral("yyyy-MM-dd"));
    return day.isValid() ? std::optional(day) : std::nullopt;
}

Due taskDue(const Json& task, const QDateTime& now)
{
    return taskDue(task, now, *l10n::systemL10n());
}

Due taskDue(const Json& task, const QDateTime& now, const AppLocalizations& l10n)
{
    const std::optional<QDate> due = dueDate(task);
    if (!due) {
        const QString said = meeting_record::string(task, "due").value_or(QString()).trimmed();
        if (said.isEmpty())
            return {};
        return {l10n.dueWithText(said), false};
    }
    const QDate today = now.toLocalTime().date();
    // Calendar days, not elapsed hours: across a change of daylight-saving time the day is 23 or 25 hours long.
    const qint64 days = today.daysTo(*due);
    QString label;
    if (days == 0)
        label = l10n.dueToday();
    else if (days == 1)
        label = l10n.dueTomorrow();
    else
        label = l10n.dueWithText(fmtDay(due->year() == today.year() ? QStringLiteral("d MMM") : QStringLiteral("d MMM yyyy"),
                                        *due, l10n.localeTag));
    return {label, days < 0 && !meeting_record::flag(task, "done")};
}

QString fmtDay(const QString& pattern, const QDate& day)
{
    return fmtDay(pattern, day, l10n::systemL10n()->localeTag);
}

QString fmtDay(const QString& pattern, const QDate& day, const QString& localeTag)
{
    // Noon, not midnight: a zone whose clocks jump at midnight has no midnight on that day.
    return date_format::format(QDateTime(day, QTime(12, 0)), pattern, localeTag);
}

} // namespace task_due
