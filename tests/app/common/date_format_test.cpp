// Dates and times in the reader's language: names of days and months, digits, and the clock of the locale.
#include "app/common/date_format.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <thread>

namespace {

TEST(DateFormat, TheTimeOfDayFollowsTheLocalesClock)
{
    const QByteArray oldTz = qgetenv("TZ");
    qputenv("TZ", "UTC");
    tzset();
    const QDateTime afternoon(QDate(2025, 3, 4), QTime(13, 5), Qt::UTC);
    struct Case {
        const char* pattern;
        const char* locale;
        QString expected;
    };
    const Case cases[] = {
        {"EEE d MMM, h:mm a", "en", QStringLiteral("Tue 4 Mar, 1:05 PM")},
        {"EEE d MMM, h:mm a", "de", QStringLiteral("Di. 4 März, 13:05")},
        {"EEEE d MMMM, h:mm a", "de", QStringLiteral("Dienstag 4 März, 13:05")},
        {"EEE d MMM, h:mm a", "ja", QStringLiteral("火 4 3月, 13:05")},
        // Arabic keeps a 12-hour clock and its own afternoon mark, with the digits 0-9 of its texts.
        {"h:mm a", "ar", QStringLiteral("1:05 م")},
        // Patterns without the time of day are written as they stand.
        {"d MMM yyyy", "de", QStringLiteral("4 März 2025")},
        {"HH:mm", "en", QStringLiteral("13:05")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(date_format::format(afternoon, QString::fromLatin1(c.pattern), QString::fromLatin1(c.locale)), c.expected)
            << c.pattern << " in " << c.locale;

    // Languages written in Arabic script separate with their own comma; quoted text stays as written, and other
    // languages keep the pattern's comma.
    struct Comma {
        const char* pattern;
        const char* locale;
        QChar comma;
        bool latinToo;
    };
    const Comma commas[] = {
        {"EEE d MMM, h:mm a", "ar", QChar(0x060C), false},
        {"EEE d MMM, h:mm a", "ur", QChar(0x060C), false},
        {"d MMM',' yyyy", "ar", QChar(u','), true},
        {"EEE d MMM, h:mm a", "he", QChar(u','), true},
    };
    for (const Comma& c : commas) {
        const QString written = date_format::format(afternoon, QString::fromLatin1(c.pattern), QString::fromLatin1(c.locale));
        EXPECT_TRUE(written.contains(c.comma)) << written.toStdString();
        EXPECT_EQ(written.contains(QLatin1Char(',')), c.latinToo) << written.toStdString();
    }
    qputenv("TZ", oldTz);
    tzset();
}

// Texts set every number in the digits 0-9, in every language; a date or a time beside them is written in the
// same digits, whatever digits the locale's own number format would choose.
TEST(DateFormat, WhatAWorkerThreadPreparedWritesAsIfMadeHere)
{
    const QByteArray oldTz = qgetenv("TZ");
    qputenv("TZ", "UTC");
    tzset();
    const QDateTime afternoon(QDate(2025, 3, 4), QTime(13, 5), Qt::UTC);
    // Prepared on another thread while this one writes with another formatter, as at a list's start.
    const QString pattern = QStringLiteral("EEE d MMMM, h:mm a");
    std::thread worker([&] { date_format::prepare(pattern, QStringLiteral("de")); });
    const QString here = date_format::format(afternoon, QStringLiteral("d MMMM, h:mm a"), QStringLiteral("en"));
    worker.join();
    EXPECT_EQ(here, QStringLiteral("4 March, 1:05 PM"));
    EXPECT_EQ(date_format::format(afternoon, pattern, QStringLiteral("de")), QStringLiteral("Di. 4 März, 13:05"));
    qputenv("TZ", oldTz);
    tzset();
}

TEST(DateFormat, DigitsAreTheOnesOfTheTextsInEveryLanguage)
{
    const QDateTime instant(QDate(2025, 3, 4), QTime(13, 5), Qt::UTC);
    for (const char* tag : {"ar", "bn", "mr", "ne", "ur", "en"}) {
        const QString locale = QString::fromLatin1(tag);
        const QString written = date_format::format(instant, QStringLiteral("EEE d MMM, h:mm a"), locale) + u' '
                                + date_format::mediumDate(QDate(2025, 3, 4), locale) + u' '
                                + date_format::timeOfDay(QTime(13, 5), locale);
        bool onlyAscii = true;
        for (const QChar c : written)
            onlyAscii = onlyAscii && (!c.isDigit() || (c >= u'0' && c <= u'9'));
        EXPECT_TRUE(onlyAscii) << tag << ": " << written.toStdString();
        EXPECT_TRUE(written.contains(u'4') && written.contains(QStringLiteral("2025"))) << tag << ": " << written.toStdString();
    }
}

} // namespace
