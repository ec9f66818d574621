#include "app/shell/date_format.h"

#include <QHash>

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <memory>

namespace date_format {

QString format(const QDateTime& instant, const QString& pattern, const QString& localeTag)
{
    // One formatter per locale and pattern: building one costs far more than writing a date with it, and lists
    // write one date per row.
    static QHash<QString, std::shared_ptr<icu::SimpleDateFormat>> formatters;
    auto& formatter = formatters[localeTag + QLatin1Char('\n') + pattern];
    if (!formatter) {
        UErrorCode status = U_ZERO_ERROR;
        const icu::UnicodeString icuPattern(reinterpret_cast<const UChar*>(pattern.utf16()), int32_t(pattern.size()));
        auto made = std::make_shared<icu::SimpleDateFormat>(icuPattern, icu::Locale(localeTag.toUtf8().constData()),
                                                           status);
        if (U_FAILURE(status))
            return instant.toLocalTime().toString(pattern);
        // The zone the rest of the app shows local times in.
        made->adoptTimeZone(icu::TimeZone::detectHostTimeZone());
        formatter = std::move(made);
    }
    icu::UnicodeString out;
    formatter->format(UDate(instant.toMSecsSinceEpoch()), out);
    return QString(reinterpret_cast<const QChar*>(out.getBuffer()), out.length());
}

namespace {

QString styled(const QDateTime& instant, icu::DateFormat::EStyle dateStyle, icu::DateFormat::EStyle timeStyle,
               const QString& localeTag)
{
    static QHash<QString, std::shared_ptr<icu::DateFormat>> formatters;
    auto& formatter = formatters[localeTag + QLatin1Char('\n') + QString::number(dateStyle) + QLatin1Char('/')
                                 + QString::number(timeStyle)];
    if (!formatter) {
        std::shared_ptr<icu::DateFormat> made(
            icu::DateFormat::createDateTimeInstance(dateStyle, timeStyle, icu::Locale(localeTag.toUtf8().constData())));
        if (!made)
            return instant.toLocalTime().toString(Qt::ISODate);
        made->adoptTimeZone(icu::TimeZone::detectHostTimeZone());
        formatter = std::move(made);
    }
    icu::UnicodeString out;
    formatter->format(UDate(instant.toMSecsSinceEpoch()), out);
    return QString(reinterpret_cast<const QChar*>(out.getBuffer()), out.length());
}

} // namespace

QString mediumDate(const QDate& day, const QString& localeTag)
{
    // Noon: a zone whose clocks jump at midnight has no midnight on that day.
    return styled(QDateTime(day, QTime(12, 0)), icu::DateFormat::kMedium, icu::DateFormat::kNone, localeTag);
}

QString timeOfDay(const QTime& time, const QString& localeTag)
{
    return styled(QDateTime(QDate(2000, 1, 1), time), icu::DateFormat::kNone, icu::DateFormat::kShort, localeTag);
}

} // namespace date_format
