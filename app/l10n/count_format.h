#pragma once

#include <QString>

namespace l10n {

// A whole number as the locale writes it in its texts: its own digits and grouping, as ICU's number format for
// the locale gives them ("1,234" in English, "١٬٢٣٤" in Arabic), so that a count set into a message matches the
// dates and figures around it. A catalogue's tag ("ar", "zh_Hant_TW"); plain digits for a tag ICU cannot read.
QString formatCount(const QString& localeTag, qint64 count);

} // namespace l10n
