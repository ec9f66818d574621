#include "app/common/date_format.h"

#include <QHash>

#include <unicode/datefmt.h>
#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <memory>
#include <mutex>

namespace date_format {

namespace {

const QString kTwelveHourClock = QStringLiteral("h:mm a");

// The locale's own hours and minutes: "HH:mm" in German, "H:mm" in Japanese. A locale that counts twelve hours
// keeps "h:mm a" as written, its day period in its own words; so does one that has no pattern.
QString localClock(const icu::Locale& locale)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateTimePatternGenerator> generator(icu::DateTimePatternGenerator::createInstance(locale, status));
    if (U_FAILURE(status) || !generator)
        return kTwelveHourClock;
    const icu::UnicodeString best = generator->getBestPattern(icu::UnicodeString(u"jmm"), status);
    if (U_FAILURE(status) || best.isEmpty() || best.indexOf(u'h') >= 0 || best.indexOf(u'K') >= 0)
        return kTwelveHourClock;
    return QString(reinterpret_cast<const QChar*>(best.getBuffer()), best.length());
}

// The pattern's commas in the locale's own: languages written in Arabic script separate with "،"; a Latin comma
// between Arabic words reads as a stray mark. Quoted literals stay as written.
QString localCommas(QString pattern, const icu::Locale& locale)
{
    icu::Locale likely(locale);
    UErrorCode status = U_ZERO_ERROR;
    likely.addLikelySubtags(status);
    if (U_FAILURE(status) || qstrcmp(likely.getScript(), "Arab") != 0)
        return pattern;
    bool quoted = false;
    for (QChar& c : pattern) {
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        else if (!quoted && c == QLatin1Char(','))
            c = QChar(0x060C);
    }
    return pattern;
}

// The locale's names and patterns with the digits 0-9 that the catalogue writes its numbers in: a date beside a
// count never mixes two systems of digits ("1:05 م", not "١:٠٥ م", in Arabic).
icu::Locale withCatalogueDigits(const QString& localeTag)
{
    icu::Locale locale(localeTag.toUtf8().constData());
    UErrorCode status = U_ZERO_ERROR;
    locale.setKeywordValue("numbers", "latn", status);
    return locale;
}

} // namespace

namespace {

// Formatters are made under this lock: a list's first screen may need one that a worker thread is making ahead.
std::mutex& formattersLock()
{
    static std::mutex lock;
    return lock;
}

std::shared_ptr<icu::SimpleDateFormat> formatterFor(const QString& pattern, const QString& localeTag)
{
    // One formatter per locale and pattern: building one costs far more than writing a date with it, and lists
    // write one date per row.
    const std::lock_guard lock(formattersLock());
    static QHash<QString, std::shared_ptr<icu::SimpleDateFormat>> formatters;
    auto& formatter = formatters[localeTag + QLatin1Char('\n') + pattern];
    if (!formatter) {
        UErrorCode status = U_ZERO_ERROR;
        const icu::Locale locale = withCatalogueDigits(localeTag);
        // The patterns name English's clock; a German reader expects "14:30", not "2:30 PM".
        QString localPattern = pattern;
        if (localPattern.contains(kTwelveHourClock))
            localPattern.replace(kTwelveHourClock, localClock(locale));
        localPattern = localCommas(localPattern, locale);
        const icu::UnicodeString icuPattern(reinterpret_cast<const UChar*>(localPattern.utf16()),
                                            int32_t(localPattern.size()));
        auto made = std::make_shared<icu::SimpleDateFormat>(icuPattern, locale, status);
        if (U_FAILURE(status))
            return nullptr;
        // The zone the rest of the app shows local times in.
        made->adoptTimeZone(icu::TimeZone::detectHostTimeZone());
        formatter = std::move(made);
    }
    return formatter;
}

} // namespace

QString format(const QDateTime& instant, const QString& pattern, const QString& localeTag)
{
    const std::shared_ptr<icu::SimpleDateFormat> formatter = formatterFor(pattern, localeTag);
    if (!formatter)
        return instant.toLocalTime().toString(pattern);
    icu::UnicodeString out;
    formatter->format(UDate(instant.toMSecsSinceEpoch()), out);
    return QString(reinterpret_cast<const QChar*>(out.getBuffer()), out.length());
}

void prepare(const QString& pattern, const QString& localeTag)
{
    formatterFor(pattern, localeTag);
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
            icu::DateFormat::createDateTimeInstance(dateStyle, timeStyle, withCatalogueDigits(localeTag)));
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
