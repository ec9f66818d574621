#include "app/common/number_format.h"

#include <QHash>

#include <unicode/locid.h>
#include <unicode/numfmt.h>

#include <memory>
#include <mutex>

namespace number_format {

QString grouped(qint64 value, const QString& localeTag)
{
    // One formatter per locale: building one costs far more than writing a number with it.
    static std::mutex mutex;
    static QHash<QString, std::shared_ptr<icu::NumberFormat>> formatters;
    std::lock_guard lock(mutex);
    auto found = formatters.find(localeTag);
    if (found == formatters.end()) {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale locale(localeTag.toUtf8().constData());
        // The locale's grouping, the catalogue's digits.
        locale.setKeywordValue("numbers", "latn", status);
        std::shared_ptr<icu::NumberFormat> made(U_SUCCESS(status) ? icu::NumberFormat::createInstance(locale, status)
                                                                  : nullptr);
        if (U_FAILURE(status))
            made.reset();
        found = formatters.insert(localeTag, made);
    }
    if (!*found)
        return QString::number(value);
    icu::UnicodeString written;
    (*found)->format(static_cast<int64_t>(value), written);
    return QString(reinterpret_cast<const QChar*>(written.getBuffer()), written.length());
}

} // namespace number_format
