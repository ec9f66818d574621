#pragma once

#include <QDateTime>
#include <QString>
#include <QStringView>

#include <optional>

// ISO-8601 times as the backend, the local store and the preferences carry them.
//
// Reading is lenient: "2024-03-05T14:30:00Z", "2024-03-05 14:30:00.123456789+02:00", "20240305T1430",
// "2024-03-05T14:30-0500" and the date alone "2024-03-05" all read. A time with "Z" or an offset is that
// instant; one without a zone designator is a wall-clock time of this computer's time zone (a date alone is
// its local midnight). Fractions of any length are accepted; digits beyond the microsecond are dropped.
// Anything that does not read as a real date and time (month 13, 30 February, 25:00, stray words) is no time.
//
// Writing always gives UTC with milliseconds, the microseconds appended when they are not zero, and a trailing
// "Z": "2024-03-05T14:30:00.123Z", "2024-03-05T14:30:00.123456Z".
//
// Both ways keep to the years -270000 to 270000, which microseconds since the epoch hold in 64 bits: a time
// outside them reads as no time and is written as the empty text.
namespace iso_time {

// Microseconds since the epoch (UTC), or nothing when the text is not a time.
std::optional<qint64> parseMicros(QStringView text);
// Milliseconds since the epoch (UTC), rounded down, or nothing.
std::optional<qint64> parseMs(QStringView text);
// The instant in UTC (millisecond precision), or nothing.
std::optional<QDateTime> parse(QStringView text);

// The instant given in microseconds since the epoch; the empty text outside the years above.
QString formatMicros(qint64 microsSinceEpoch);
// The instant of a date-time (of any time spec). An invalid date-time, or one outside the years above, gives
// the empty text.
QString format(const QDateTime& time);

} // namespace iso_time
