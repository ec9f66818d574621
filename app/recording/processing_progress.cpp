#include "app/recording/processing_progress.h"

#include "app/l10n/gen/app_localizations.h"
#include "app/l10n/l10n.h"
#include "platform/clock.h"

#include <algorithm>
#include <cmath>

namespace processing_progress {

double processingProgress(qint64 durationSec, double elapsedSec)
{
    if (!(elapsedSec > 0))
        return 0;
    const double expected = std::max(20.0, 15 + 0.25 * static_cast<double>(durationSec));
    return std::min(0.95, elapsedSec / expected);
}

double liveEtaSec(const QDateTime& receivedAt, double etaSec)
{
    const double passed = (Clock::instance().nowMs() - receivedAt.toMSecsSinceEpoch()) / 1000.0;
    return std::max(30.0, etaSec - passed);
}

std::optional<QString> etaLabel(std::optional<double> secondsLeft)
{
    if (!secondsLeft || std::isnan(*secondsLeft))
        return std::nullopt;
    const auto l10n = l10n::systemL10n();
    if (*secondsLeft < 60)
        return l10n->readyUnderMinute();
    const double minutes = std::ceil(*secondsLeft / 60);
    if (minutes < 60)
        return l10n->readyInAboutMin(static_cast<int>(minutes));
    // Beyond any real wait; keeps the whole hours inside an int.
    const qint64 whole = static_cast<qint64>(std::min(minutes, 1e9));
    const int hours = static_cast<int>(whole / 60);
    const int rest = static_cast<int>(whole % 60);
    return rest != 0 ? l10n->readyInAboutHM(hours, rest) : l10n->readyInAboutH(hours);
}

} // namespace processing_progress
