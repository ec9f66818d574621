#pragma once

#include <QDateTime>
#include <QString>

// Dates and times written by a CLDR pattern ("d MMM yyyy", "EEE d MMM, h:mm a") in a catalogue's locale, in
// the device's time zone.
namespace date_format {

// The instant in local time, written by the pattern with the month and day names of the locale (a catalogue's
// tag: "de", "pt_BR", "zh_Hant_TW"). A pattern's "h:mm a" is written on the locale's own clock ("13:05" in
// German, "1:05 PM" in English).
QString format(const QDateTime& instant, const QString& pattern, const QString& localeTag);
// Makes what format() needs for the pattern and locale (the locale's clock and names, some milliseconds), on any
// thread: a list whose first screen writes dates has it made on a worker thread before that screen is painted.
// Dates are still written on one thread only.
void prepare(const QString& pattern, const QString& localeTag);

// A day in the locale's medium style ("Mar 7, 2025", "07.03.2025"), as the toolkit's pickers write it.
QString mediumDate(const QDate& day, const QString& localeTag);
// A time of day in the locale's short style ("9:00 AM", "09:00").
QString timeOfDay(const QTime& time, const QString& localeTag);

} // namespace date_format
