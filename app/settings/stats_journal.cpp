#include "app/settings/stats_journal.h"

#include "app/backend/meeting_record.h"
#include "app/common/date_format.h"

namespace stats_journal {

namespace {

const QString kNone = QStringLiteral("—");

} // namespace

QString figure(const Json& stats, const char* key)
{
    return meeting_record::optText(stats, key).value_or(kNone);
}

QString firstMeeting(const Json& stats, const QString& localeTag)
{
    const std::optional<QDateTime> first = meeting_record::time(stats, "first_meeting");
    return first ? date_format::format(*first, QStringLiteral("d MMM"), localeTag) : kNone;
}

int whole(const Json& stats, const char* key)
{
    return meeting_record::wholeInt(stats, key).value_or(0);
}

QSet<QString> days(const Json& stats)
{
    QSet<QString> out;
    for (const Json& day : meeting_record::list(stats, "self_days"))
        if (day.is_string())
            out.insert(QString::fromStdString(day.get<std::string>()));
    return out;
}

QString key(QDate date)
{
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

QDate firstDay(QDate today)
{
    return today.addDays(-(today.dayOfWeek() - 1) - 7 * (kWeeks - 1));
}

QDate dayOf(QDate today, int column, int row)
{
    return firstDay(today).addDays(7 * column + row);
}

Square square(QDate today, int column, int row, const QSet<QString>& days)
{
    const QDate day = dayOf(today, column, row);
    if (day > today)
        return Square::future;
    return days.contains(key(day)) ? Square::filled : Square::empty;
}

} // namespace stats_journal
