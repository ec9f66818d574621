#include "app/recording/recording_recovery.h"

#include "app/capture/meeting_capture.h"
#include "app/packages/aurivox/aurivox.h"
#include "app/recording/recording_files.h"
#include "app/recording/recording_activity.h"

#include <QCoroFuture>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPromise>
#include <QRegularExpression>

#include <memory>
#include <set>

namespace {

// Only names this app gives to segments are taken up: a start time in milliseconds, maybe a segment number.
const QRegularExpression& trackName()
{
    static const QRegularExpression re(
        QRegularExpression::anchoredPattern(QStringLiteral("(\\d+(?:-p\\d+)?)\\.(system|mic)\\.caf")));
    return re;
}

bool holdsAudio(const QString& path)
{
    const QFileInfo info(path);
    return info.isFile() && info.size() > 0;
}

// The recoveries under way, and what finishes once the last of them has ended.
int recoveriesRunning = 0;
std::shared_ptr<QPromise<void>> recoveriesEnded;

// Counts a recovery as under way for as long as it lives, also when its wait throws or its frame goes unfinished.
struct RecoveryUnderWay
{
    RecoveryUnderWay()
    {
        if (recoveriesRunning++ == 0) {
            recoveriesEnded = std::make_shared<QPromise<void>>();
            recoveriesEnded->start();
        }
    }
    ~RecoveryUnderWay()
    {
        if (--recoveriesRunning == 0)
            recoveriesEnded->finish();
    }
    RecoveryUnderWay(const RecoveryUnderWay&) = delete;
    RecoveryUnderWay& operator=(const RecoveryUnderWay&) = delete;
};

} // namespace

namespace recording_recovery {

QCoro::Task<QStringList> recoverLeftoverTracks(MeetingCapture& capture)
{
    QStringList made;
    if (recording_activity::active())
        co_return made;
    const RecoveryUnderWay underWay;

    const QDir folder(recording_files::recordingsFolder());
    std::set<QString> stems;
    for (const QString& name : folder.entryList({QStringLiteral("*.caf")}, QDir::Files)) {
        const QRegularExpressionMatch match = trackName().match(name);
        if (!match.hasMatch())
            continue;
        // A mix names its segment's file before it removes the tracks: tracks beside a file that holds audio were
        // mixed already, and the app ended in between. Kept, they would be mixed again once that file has gone with
        // its draft, bringing an uploaded or discarded recording back. Removed before any wait, so that an upload
        // that ends meanwhile cannot make them look unmixed.
        if (holdsAudio(folder.filePath(match.captured(1) + QStringLiteral(".m4a"))))
            QFile::remove(folder.filePath(name));
        else
            stems.insert(match.captured(1));
    }

    for (const QString& stem : stems) {
        const QString segment = folder.filePath(stem + QStringLiteral(".m4a"));
        if (holdsAudio(segment))
            continue;
        try {
            const QString mixed = co_await capture.recover(segment);
            if (holdsAudio(mixed))
                made.append(mixed);
        } catch (const CaptureException& e) {
            qWarning().noquote() << "[Tessaline] could not recover" << segment << e.toString();
            // Tracks without a single frame hold nothing worth keeping; anything else is tried again later.
            if (e.code == QStringLiteral("not_recording")) {
                for (const QString& track : recording_files::trackPaths(segment))
                    QFile::remove(track);
            }
        }
    }
    co_return made;
}

QCoro::Task<> untilRecovered()
{
    while (recoveriesRunning > 0) {
        QFuture<void> ended = recoveriesEnded->future();
        co_await ended;
    }
}

QCoro::Task<std::optional<OrphanedRecording>> takeOrphanedRecording()
{
    std::optional<OrphanedRecording> orphan = recording_journal::takeOrphanedRecording();
    const std::unique_ptr<MeetingCapture> capture = MeetingCapture::create();
    co_await recoverLeftoverTracks(*capture);
    capture->dispose();
    if (orphan) {
        orphan->recoverable = holdsAudio(orphan->path);
        if (!orphan->recoverable && !orphan->path.isEmpty()) {
            for (const QString& track : recording_files::trackPaths(orphan->path))
                orphan->tracksKept = orphan->tracksKept || QFileInfo::exists(track);
        }
    }
    co_return orphan;
}

} // namespace recording_recovery
