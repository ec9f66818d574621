#include "app/recording/recording_journal.h"

#include "app/backend/meeting_record.h"
#include "platform/clock.h"
#include "platform/iso_time.h"
#include "platform/json.h"
#include "platform/json_read.h"
#include "platform/preferences.h"

#include <QFileInfo>

#include <cmath>
#include <limits>

namespace {

const QString kKey = QStringLiteral("live_recording");

QString localIso(const QDateTime& t)
{
    // QDateTime carries milliseconds only, so the optional microsecond digits never apply.
    return t.toLocalTime().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz"));
}

bool write(const Json& journal)
{
    Preferences& prefs = Preferences::instance();
    prefs.setString(kKey, QString::fromStdString(journal.dump()));
    return prefs.sync();
}

std::optional<Json> readObject(const QString& text)
{
    std::optional<Json> decoded = json::read(text.toUtf8());
    if (decoded && !decoded->is_object())
        return std::nullopt;
    return decoded;
}

// The whole part of a stored count, kept inside int so an absurd value cannot overflow.
int wholeCount(double value)
{
    if (std::isnan(value))
        return 1;
    const double whole = std::trunc(value);
    if (whole >= std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    if (whole <= std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();
    return static_cast<int>(whole);
}

} // namespace

double OrphanedRecording::recordedSec() const
{
    return (Clock::instance().nowMs() - startedAt.toMSecsSinceEpoch()) / 1000.0;
}

namespace recording_journal {

bool markRecordingStarted(const QString& firstSegmentPath, std::optional<QDateTime> startedAt)
{
    Json journal = Json::object();
    journal["path"] = firstSegmentPath.toStdString();
    journal["started_at"] = localIso(startedAt.value_or(Clock::instance().now())).toStdString();
    journal["segments"] = 1;
    return write(journal);
}

void markRecordingSegment(int count)
{
    try {
        const auto text = Preferences::instance().getString(kKey);
        if (!text)
            return;
        auto journal = readObject(*text);
        if (!journal)
            return;
        (*journal)["segments"] = count;
        write(*journal);
    } catch (...) {
        // The journal must never stand in the way of a recording.
    }
}

bool clearRecordingJournal()
{
    Preferences& prefs = Preferences::instance();
    prefs.remove(kKey);
    return prefs.sync();
}

std::optional<OrphanedRecording> takeOrphanedRecording()
{
    Preferences& prefs = Preferences::instance();
    if (!prefs.contains(kKey))
        return std::nullopt;
    const auto text = prefs.getString(kKey);
    prefs.remove(kKey);
    prefs.sync();
    if (!text)
        return std::nullopt;

    const auto journal = readObject(*text);
    if (!journal)
        return std::nullopt;
    const auto path = meeting_record::string(*journal, "path");
    const auto startedAt = meeting_record::string(*journal, "started_at");
    const auto started = startedAt ? iso_time::parse(*startedAt) : std::nullopt;
    if (!path || !started)
        return std::nullopt;

    OrphanedRecording orphan;
    orphan.startedAt = started->toLocalTime();
    orphan.path = *path;
    if (const Json* segments = meeting_record::value(*journal, "segments")) {
        if (!segments->is_number())
            return std::nullopt;
        orphan.segments = wholeCount(segments->get<double>());
    }
    const QFileInfo file(orphan.path);
    orphan.recoverable = !orphan.path.isEmpty() && file.isFile() && file.size() > 0;
    return orphan;
}

} // namespace recording_journal
