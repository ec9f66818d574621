#include "analytics.h"

#include "platform/preferences.h"

namespace Analytics {

QCoro::Task<bool> ensure()
{
    co_return false;
}

QCoro::Task<> log(QString event, Json parameters)
{
    Q_UNUSED(event);
    Q_UNUSED(parameters);
    try {
        if (!co_await ensure())
            co_return;
    } catch (...) {
    }
}

QCoro::Task<> recordingUploaded()
{
    co_await log(QStringLiteral("recording_uploaded"));
    try {
        Preferences& prefs = Preferences::instance();
        if (prefs.getBool(QStringLiteral("analytics_first_recording_sent")).value_or(false))
            co_return;
        prefs.setBool(QStringLiteral("analytics_first_recording_sent"), true);
        prefs.sync();
    } catch (...) {
        co_return;
    }
    co_await log(QStringLiteral("first_recording_uploaded"));
}

} // namespace Analytics
