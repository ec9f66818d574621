#pragma once

#include <QString>

#include <optional>

class AppLocalizations;

// How long a meeting's share link works, and the confirmation once the backend made it.
namespace share_expiry {

// One of the three lifetimes offered; days none means the link never expires.
struct ShareExpiryChoice
{
    std::optional<int> days;

    bool operator==(const ShareExpiryChoice&) const = default;
};

inline constexpr ShareExpiryChoice noExpiry{std::nullopt};
inline constexpr ShareExpiryChoice oneWeek{7};
inline constexpr ShareExpiryChoice oneMonth{30};

// "Link expires 14 Mar" with the local date of `expiresAt` in the locale's "d MMM"; "Link never expires" when
// there is no time or it does not read as one. The words are the system language's.
QString shareExpiryLabel(const std::optional<QString>& expiresAt, const QString& localeTag);
QString shareExpiryLabel(const std::optional<QString>& expiresAt, const QString& localeTag,
                         const AppLocalizations& l10n);

} // namespace share_expiry
