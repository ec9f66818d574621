#include "app/home/home_drafts.h"

#include "app/backend/api.h"
#include "app/capture/meeting_capture.h"
#include "app/home/home_host.h"
#include "app/home/home_imports.h"
#include "app/recording/drafts.h"
#include "app/recording/processing_options.h"
#include "app/recording/recording_recovery.h"
#include "app/reminders/notifier.h"

#include "app/l10n/gen/app_localizations.h"

#include <QFile>
#include <QPointer>

#include <memory>
#include <stdexcept>

HomeDrafts::HomeDrafts(HomeHost& host, const HomeImports& imports, QObject* parent)
    : QObject(parent), host_(host), imports_(imports)
{
}

QStringList HomeDrafts::pendingDrafts()
{
    return drafts::pendingDrafts();
}

QCoro::Task<> HomeDrafts::retryDraft(QString firstSegment, bool automatic)
{
    QPointer self(this);
    if (progress_.contains(firstSegment))
        co_return;
    progress_.insert(firstSegment, 0.0);
    emit progressChanged(firstSegment);
    // A later segment that the recovery at this start still mixes would be left out of the upload, and then lost
    // with the draft's first file: the upload waits until it is in its file.
    if (drafts::awaitsMix(firstSegment)) {
        co_await recording_recovery::untilRecovered();
        if (!self)
            co_return;
    }
    // No recovery runs, and a segment still waits: its mix failed (at the start, or under a full disk while
    // recording). It is tried now; while it still fails the draft stays whole here rather than going without it.
    if (drafts::awaitsMix(firstSegment)) {
        const std::unique_ptr<MeetingCapture> capture = MeetingCapture::create();
        co_await recording_recovery::recoverLeftoverTracks(*capture);
        capture->dispose();
        if (!self)
            co_return;
        if (drafts::awaitsMix(firstSegment)) {
            progress_.remove(firstSegment);
            emit progressChanged(firstSegment);
            if (!automatic)
                host_.showMessage(host_.l10n()->couldNotSaveTryAgain());
            co_return;
        }
    }
    UploadFields fields;
    fields.startedAt = drafts::draftStartTime(firstSegment);
    fields.extraParts = drafts::draftSegments(firstSegment);
    fields.marks = drafts::draftMarks(firstSegment);

    // Drafts never ask: the remembered options, or the account's defaults.
    const auto options = processing_options::savedProcessingOptions();
    const std::optional<QString> language = options ? options->language : std::nullopt;
    const std::optional<QString> tier = options ? std::optional<QString>(options->tier) : std::nullopt;
    // A named routine: g++ 12 destroys a lambda written inside a co_await's arguments twice.
    const Api::Progress progress = [self, firstSegment](qint64 sent, qint64 total) {
        if (self && total > 0 && self->progress_.contains(firstSegment)) {
            self->progress_[firstSegment] = double(sent) / double(total);
            emit self->progressChanged(firstSegment);
        }
    };
    bool uploaded = false;
    // A backend that answered (a 502, a full disk on the server) is not "offline": its answer is what to say.
    std::optional<QString> answered;
    try {
        co_await Api::instance().uploadMeeting(firstSegment, progress, language, tier, fields);
        uploaded = true;
    } catch (const ApiException& e) {
        if (e.statusCode)
            answered = e.message;
    } catch (...) {
    }
    // The recording is on the server now. Without deleting its first file the draft would be uploaded again,
    // also when home has gone meanwhile.
    const bool deleted = uploaded && QFile::remove(firstSegment);
    if (deleted) {
        for (const QString& segment : fields.extraParts)
            QFile::remove(segment);
        QFile::remove(drafts::marksFile(firstSegment));
    }
    if (!self)
        co_return;
    progress_.remove(firstSegment);
    emit progressChanged(firstSegment);
    if (!uploaded) {
        if (!automatic)
            host_.showMessage(answered.value_or(host_.l10n()->stillOffline()));
        co_return;
    }
    if (!deleted)
        throw std::runtime_error("the uploaded recording could not be deleted");
    try {
        co_await Notifier::init();
    } catch (...) {
    }
    if (!self || !host_.homeShown())
        co_return;
    co_await host_.silentLoad();
}

QCoro::Task<> HomeDrafts::autoRetryDrafts(QStringList drafts)
{
    QPointer self(this);
    if (host_.recordingActive() || imports_.importing())
        co_return;
    for (const QString& draft : drafts) {
        if (autoTried_.contains(draft) || progress_.contains(draft))
            continue;
        // A recording that started during the pass stops it after the draft in flight.
        if (host_.recordingActive())
            co_return;
        // A segment still on its way into its file (the recovery at a start mixes what a crash left) would be left
        // out of the upload, and then lost with the draft's first file: the draft waits for a later load.
        if (drafts::awaitsMix(draft))
            continue;
        autoTried_.insert(draft);
        co_await retryDraft(draft, true);
        if (!self)
            co_return;
    }
}
