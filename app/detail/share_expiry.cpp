#include "app/detail/share_expiry.h"

#include "app/l10n/gen/app_localizations.h"
#include "app/l10n/l10n.h"
#include "app/common/date_format.h"
#include "platform/iso_time.h"

namespace share_expiry {

QString shareExpiryLabel(const std::optional<QString>& expiresAt, const QString& localeTag)
{
    return shareExpiryLabel(expiresAt, localeTag, *l10n::systemL10n());
}

QString shareExpiryLabel(const std::optional<QString>& expiresAt, const QString& localeTag,
                         const AppLocalizations& l10n)
{
    const std::optional<QDateTime> when = expiresAt ? iso_time::parse(*expiresAt) : std::nullopt;
    if (!when)
        return l10n.linkNeverExpires();
    return l10n.linkExpires(date_format::format(*when, QStringLiteral("d MMM"), localeTag));
}

} // namespace share_expiry
