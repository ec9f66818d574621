#pragma once

#include <QString>

// Figures that a screen writes itself, beside the catalogue's texts.
namespace number_format {

// A whole number with the digit grouping of the locale (a catalogue's tag: "en", "de", "ar"), always in the
// digits 0-9 that the catalogue writes its own numbers in, so that a line never mixes two systems of digits:
// "2,200" in English, "2.200" in German, "2,200" in Arabic. Ungrouped digits for a tag the formatter cannot read.
QString grouped(qint64 value, const QString& localeTag);

} // namespace number_format
