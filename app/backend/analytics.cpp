#include "app/backend/analytics.h"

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
        const bool ready = co_await ensure();
        if (!ready)
            co_return;
    } catch (...) {
    }
}

QCoro::Task<> recordingUploaded()
{
    const QString uploaded = QStringLiteral("recording_uploaded");
    const Json none = Json::object();
    co_await log(uploaded, none);
    try {
        Preferences& prefs = Preferences::instance();
        if (prefs.getBool(QStringLiteral("analytics_first_recording_sent")).value_or(false))
            co_return;
        prefs.setBool(QStringLiteral("analytics_first_recording_sent"), true);
        prefs.sync();
    } catch (...) {
        co_return;
    }
    const QString first = QStringLiteral("first_recording_uploaded");
    co_await log(first, none);
}

} // namespace Analytics
