#include "platform/iso_time.h"

#include "platform/clock.h"

#include <QDate>
#include <QTime>

namespace {

constexpr qint64 kMicrosPerSecond = 1'000'000;
constexpr qint64 kSecondsPerDay = 86'400;
// Far enough for any real record, near enough that microseconds since the epoch stay inside 64 bits.
constexpr int kMaxYear = 270'000;
constexpr bool yearInRange(qint64 year)
{
    return year >= -kMaxYear && year <= kMaxYear;
}

// Days since 1970-01-01 of a proleptic Gregorian date (any year, negative included).
qint64 daysFromCivil(qint64 y, int m, int d)
{
    y -= m <= 2 ? 1 : 0;
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const qint64 yoe = y - era * 400;
    const qint64 doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const qint64 doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146'097 + doe - 719'468;
}

struct Civil
{
    qint64 year;
    int month;
    int day;
};

Civil civilFromDays(qint64 z)
{
    z += 719'468;
    const qint64 era = (z >= 0 ? z : z - 146'096) / 146'097;
    const qint64 doe = z - era * 146'097;
    const qint64 yoe = (doe - doe / 1460 + doe / 36'524 - doe / 146'096) / 365;
    const qint64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const qint64 mp = (5 * doy + 2) / 153;
    const int d = int(doy - (153 * mp + 2) / 5 + 1);
    const int m = int(mp < 10 ? mp + 3 : mp - 9);
    return {yoe + era * 400 + (m <= 2 ? 1 : 0), m, d};
}

bool isLeap(qint64 y)
{
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int daysInMonth(qint64 y, int m)
{
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeap(y) ? 29 : days[m - 1];
}

qint64 floorDiv(qint64 a, qint64 b)
{
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

// The remainder that goes with floorDiv for a positive divisor, found without multiplying back: the
// quotient of the earliest instants times the divisor lies below the range of qint64.
qint64 floorMod(qint64 a, qint64 b)
{
    const qint64 r = a % b;
    return r < 0 ? r + b : r;
}

class Reader
{
public:
    explicit Reader(QStringView text) : s_(text) {}

    bool atEnd() const { return i_ >= s_.size(); }
    QChar peek() const { return atEnd() ? QChar() : s_[i_]; }
    bool take(QChar c)
    {
        if (peek() != c)
            return false;
        ++i_;
        return true;
    }
    bool isDigitAt(qsizetype k) const { return k < s_.size() && s_[k] >= u'0' && s_[k] <= u'9'; }
    qsizetype digitRun() const
    {
        qsizetype k = i_;
        while (isDigitAt(k))
            ++k;
        return k - i_;
    }
    // Reads exactly n digits as a number; false when fewer are there.
    bool number(int n, qint64& out)
    {
        out = 0;
        for (int k = 0; k < n; ++k) {
            if (!isDigitAt(i_))
                return false;
            out = out * 10 + (s_[i_++].unicode() - u'0');
        }
        return true;
    }
    // Reads a fraction's digits as microseconds; digits past the sixth are dropped.
    bool fraction(qint64& micros)
    {
        const qsizetype n = digitRun();
        if (n == 0)
            return false;
        micros = 0;
        for (qsizetype k = 0; k < 6; ++k)
            micros = micros * 10 + (k < n ? s_[i_ + k].unicode() - u'0' : 0);
        i_ += n;
        return true;
    }

private:
    QStringView s_;
    qsizetype i_ = 0;
};

struct Fields
{
    qint64 year = 0;
    qint64 month = 1, day = 1, hour = 0, minute = 0, second = 0, micros = 0;
    bool zoned = false;
    qint64 offsetMinutes = 0;
};

std::optional<Fields> readFields(QStringView text)
{
    Reader r(text);
    Fields f;

    // Date: [+-]YYYY[YY]-MM-DD or the compact YYYYMMDD; the hyphens are each optional.
    int sign = 1;
    if (r.take(u'-'))
        sign = -1;
    else
        r.take(u'+');
    const qsizetype run = r.digitRun();
    qsizetype yearDigits = run;
    if (run >= 8) // compact form: the year is what precedes the last four digits
        yearDigits = run - 4;
    if (yearDigits < 4 || yearDigits > 6 || !r.number(int(yearDigits), f.year))
        return std::nullopt;
    f.year *= sign;
    r.take(u'-');
    if (!r.number(2, f.month))
        return std::nullopt;
    r.take(u'-');
    if (!r.number(2, f.day))
        return std::nullopt;

    // Time: T, t or a space, then HH[:MM[:SS[.fraction]]] with optional colons.
    if (!r.atEnd() && (r.peek() == u'T' || r.peek() == u't' || r.peek() == u' ')) {
        r.take(r.peek());
        if (!r.number(2, f.hour))
            return std::nullopt;
        r.take(u':');
        if (r.digitRun() >= 2) {
            r.number(2, f.minute);
            r.take(u':');
            if (r.digitRun() >= 2) {
                r.number(2, f.second);
                if ((r.take(u'.') || r.take(u',')) && !r.fraction(f.micros))
                    return std::nullopt;
            }
        }
        // Zone: Z, or +HH[[:]MM] / -HH[[:]MM], optionally after one space.
        r.take(u' ');
        if (r.take(u'Z') || r.take(u'z')) {
            f.zoned = true;
        } else if (r.peek() == u'+' || r.peek() == u'-') {
            const int zoneSign = r.peek() == u'-' ? -1 : 1;
            r.take(r.peek());
            qint64 oh = 0, om = 0;
            if (!r.number(2, oh))
                return std::nullopt;
            r.take(u':');
            if (r.digitRun() >= 2)
                r.number(2, om);
            if (oh > 23 || om > 59)
                return std::nullopt;
            f.zoned = true;
            f.offsetMinutes = zoneSign * (oh * 60 + om);
        }
    }
    if (!r.atEnd())
        return std::nullopt;

    if (!yearInRange(f.year) || f.month < 1 || f.month > 12 || f.day < 1
        || f.day > daysInMonth(f.year, int(f.month)) || f.minute > 59 || f.second > 59)
        return std::nullopt;
    // 24:00 is the end of the day, which is the next day's midnight.
    if (f.hour > 24 || (f.hour == 24 && (f.minute != 0 || f.second != 0 || f.micros != 0)))
        return std::nullopt;
    return f;
}

qint64 microsOfLocalWallClock(const Fields& f, qint64 dayNumber)
{
    const Civil c = civilFromDays(dayNumber);
    const QDate date(int(c.year), c.month, c.day);
    const QTime time(int(f.hour), int(f.minute), int(f.second));
    return localInstant(date, time).toMSecsSinceEpoch() * 1000 + f.micros;
}

} // namespace

namespace iso_time {

std::optional<qint64> parseMicros(QStringView text)
{
    const auto f = readFields(text.trimmed());
    if (!f)
        return std::nullopt;
    const qint64 days = daysFromCivil(f->year, int(f->month), int(f->day)) + (f->hour == 24 ? 1 : 0);
    const qint64 hour = f->hour == 24 ? 0 : f->hour;
    if (!f->zoned) {
        // Qt's calendar has no year 0 and the local zone rules know nothing of such years anyway.
        const qint64 year = civilFromDays(days).year;
        if (year < 1 || year > 9999)
            return std::nullopt;
        Fields wall = *f;
        wall.hour = hour;
        return microsOfLocalWallClock(wall, days);
    }
    const qint64 seconds = days * kSecondsPerDay + hour * 3600 + f->minute * 60 + f->second - f->offsetMinutes * 60;
    // An offset can carry a time at the edge of the range past it; such a time could not be written back.
    if (!yearInRange(civilFromDays(floorDiv(seconds, kSecondsPerDay)).year))
        return std::nullopt;
    return seconds * kMicrosPerSecond + f->micros;
}

std::optional<qint64> parseMs(QStringView text)
{
    const auto us = parseMicros(text);
    if (!us)
        return std::nullopt;
    return floorDiv(*us, 1000);
}

std::optional<QDateTime> parse(QStringView text)
{
    const auto ms = parseMs(text);
    if (!ms)
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(*ms, Qt::UTC);
}

QString formatMicros(qint64 us)
{
    const qint64 seconds = floorDiv(us, kMicrosPerSecond);
    const qint64 subMicros = floorMod(us, kMicrosPerSecond);
    const qint64 days = floorDiv(seconds, kSecondsPerDay);
    const qint64 secOfDay = floorMod(seconds, kSecondsPerDay);
    const Civil c = civilFromDays(days);
    if (!yearInRange(c.year))
        return {};

    QString out;
    out.reserve(32);
    if (c.year >= 0 && c.year <= 9999)
        out += QStringLiteral("%1").arg(c.year, 4, 10, QLatin1Char('0'));
    else
        out += (c.year < 0 ? QLatin1Char('-') : QLatin1Char('+'))
               + QStringLiteral("%1").arg(c.year < 0 ? -c.year : c.year, 6, 10, QLatin1Char('0'));
    const auto two = [](qint64 n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
    const auto three = [](qint64 n) { return QStringLiteral("%1").arg(n, 3, 10, QLatin1Char('0')); };
    out += QLatin1Char('-') + two(c.month) + QLatin1Char('-') + two(c.day) + QLatin1Char('T') + two(secOfDay / 3600)
           + QLatin1Char(':') + two(secOfDay / 60 % 60) + QLatin1Char(':') + two(secOfDay % 60) + QLatin1Char('.')
           + three(subMicros / 1000);
    if (subMicros % 1000 != 0)
        out += three(subMicros % 1000);
    out += QLatin1Char('Z');
    return out;
}

QString format(const QDateTime& time)
{
    if (!time.isValid())
        return {};
    qint64 us = 0;
    if (__builtin_mul_overflow(time.toMSecsSinceEpoch(), qint64(1000), &us))
        return {};
    return formatMicros(us);
}

} // namespace iso_time
