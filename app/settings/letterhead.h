#pragma once

#include "platform/json.h"

#include <QColor>
#include <QString>

#include <optional>

// The rules of the PDF letterhead: what the backend prints on every minutes PDF (a company name at the top, a
// logo at the top right, an accent colour, a footer line), kept in the profile. No widgets.
namespace letterhead {

// The company name and the footer line hold at most this many characters (as the user sees them: a letter with
// its accents, or an emoji, is one).
inline constexpr int kTextLimit = 80;

// The number of characters of a text in that sense.
int characterCount(const QString& text);
// The text cut after kTextLimit characters; never splits a character.
QString clip(const QString& text);

// Whether a profile's `brand_color` is a colour: "#" and six hexadecimal digits, nothing else.
bool isColor(const QString& text);
// The opaque colour of such a text. The colour choices of a web site are read the same way, past the first
// character; an entry that is not hexadecimal there has none.
std::optional<QColor> color(const QString& text);

// The profile copy after saving a new name and/or colour: only what is given changes; an empty text removes the
// field (the backend is sent null for it).
void applyNameAndColor(Json& me, const std::optional<QString>& name, const std::optional<QString>& color);

} // namespace letterhead
