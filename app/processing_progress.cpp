#include "app/processing_progress.h"

#include "platform/clock.h"

#include <algorithm>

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

} // namespace processing_progress
