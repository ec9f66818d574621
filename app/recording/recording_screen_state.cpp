#include "app/recording/recording_screen_state.h"

#include "app/backend/preference_keys.h"
#include "app/backend/api.h"
#include "app/backend/meeting_record.h"
#include "app/capture/meeting_capture.h"
#include "app/l10n/gen/app_localizations.h"
#include "app/packages/aurivox/aurivox.h"
#include "app/recording/drafts.h"
#include "app/recording/processing_options.h"
#include "app/recording/recording_files.h"
#include "app/recording/recording_journal.h"
#include "app/reminders/notifier.h"
#include "app/common/app_l10n.h"
#include "app/common/intervals.h"
#include "platform/async.h"
#include "platform/clock.h"
#include "platform/preferences.h"

#include <QCoroFuture>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QPromise>
#include <QScopeGuard>

#include <algorithm>
#include <cmath>

namespace {

const QString kSelfTemplate = QStringLiteral("self");

QString nameOf(const Json& record, std::string_view key)
{
    return meeting_record::string(record, key).value_or(QString());
}

// Stops a capture that nobody holds any more; what it wrote stays as a draft.
QCoro::Task<> stopQuietly(std::shared_ptr<MeetingCapture> capture)
{
    try {
        co_await capture->stop();
    } catch (const std::exception& e) {
        qWarning().noquote() << "[Tessaline] could not stop the capture:" << e.what();
    }
}

// A segment whose file is missing while its tracks hold audio: its mix has not happened or failed.
bool leftUnmixed(const QString& segment)
{
    if (QFileInfo::exists(segment))
        return false;
    const QStringList tracks = recording_files::trackPaths(segment);
    return QFileInfo(tracks[0]).size() > 0 || QFileInfo(tracks[1]).size() > 0;
}

struct LeftoverMix
{
    std::optional<QString> file; // none when the mix failed
    bool noSpace = false;        // it failed for want of room on the disk
};

// Mixes the tracks a capture left of a segment into its file. Tracks in which the capture finds no frame have
// nothing to mix: they go, as they would at the next start, or they would stand for a mix that a full disk holds
// back, and the recording could neither finish nor record on.
QCoro::Task<LeftoverMix> mixLeftover(std::shared_ptr<MeetingCapture> capture, QString segment)
{
    LeftoverMix outcome;
    try {
        outcome.file = co_await capture->recover(segment);
    } catch (const CaptureException& e) {
        qWarning().noquote() << "[Tessaline] could not mix" << segment << e.toString();
        if (e.code == QStringLiteral("not_recording")) {
            for (const QString& track : recording_files::trackPaths(segment))
                QFile::remove(track);
        }
        outcome.noSpace = e.code == QStringLiteral("disk_full");
    } catch (const std::exception& e) {
        qWarning().noquote() << "[Tessaline] could not mix" << segment << e.what();
    }
    co_return outcome;
}

} // namespace

std::optional<std::vector<Json>>& RecordingScreenState::templateCache()
{
    static std::optional<std::vector<Json>> cache;
    return cache;
}

RecordingScreenState::RecordingScreenState(RecordingScreenArgs args, RecordingQuestions questions, QObject* parent)
    : QObject(parent), args_(std::move(args)), questions_(std::move(questions)), l10n_(app_l10n::shared()),
      capture_(MeetingCapture::create())
{
    ticker_.setTimerType(Qt::PreciseTimer);
    ticker_.setInterval(intervals().recordingTick);
    connect(&ticker_, &QTimer::timeout, this, &RecordingScreenState::tick);
    if (args_.selfNote)
        templateId_ = kSelfTemplate;
    else if (templateCache())
        templates_ = *templateCache();
}

RecordingScreenState::~RecordingScreenState()
{
    ticker_.stop();
    levelSubscription_.cancel();
    stateSubscription_.cancel();
    // The capture outlives the page until it has written its file.
    if (startedAt_ && !finishing_ && !captureEnded_) {
        detach([](std::shared_ptr<MeetingCapture> capture) -> QCoro::Task<> {
            co_await stopQuietly(capture);
            recording_journal::clearRecordingJournal();
            capture->dispose();
        }(capture_));
        return;
    }
    capture_->dispose();
}

void RecordingScreenState::begin()
{
    detach(startSequence());
    if (!args_.selfNote) {
        if (!templateCache())
            detach(loadTemplates());
        detach(loadTeams());
    }
}

void RecordingScreenState::notifyChanged()
{
    emit changed();
}

void RecordingScreenState::setConsentNoted(bool noted)
{
    consentNoted_ = noted;
    notifyChanged();
}

void RecordingScreenState::chooseTeam(std::optional<QString> teamId)
{
    Preferences& prefs = Preferences::instance();
    teamId_ = std::move(teamId);
    if (teamId_)
        preference_keys::kRecordTeamId.set(*teamId_, prefs);
    else
        preference_keys::kRecordTeamId.remove(prefs);
    prefs.sync();
}

void RecordingScreenState::chooseTemplate(std::optional<QString> templateId)
{
    templateId_ = std::move(templateId);
}

bool RecordingScreenState::closedForSilentServer(CapturePermission answer)
{
    if (answer != CapturePermission::serverNotAnswering)
        return false;
    // A sound server that is not there, or does not answer, refuses nothing: the settings would be the wrong
    // place to look.
    showMessage(l10n_->soundServerNotRunning());
    close(std::nullopt);
    return true;
}

QCoro::Task<> RecordingScreenState::startSequence()
{
    QPointer self(this);
    const std::shared_ptr<MeetingCapture> capture = capture_;
    const CapturePermission mayRecord = co_await capture->hasPermission();
    if (!self || closedForSilentServer(mayRecord))
        co_return;
    if (mayRecord == CapturePermission::missing) {
        showMessage(l10n_->micPermissionNeeded());
        close(std::nullopt);
        co_return;
    }

    const CapturePermission remoteAudio = co_await capture->remoteAudioReady();
    if (!self || closedForSilentServer(remoteAudio))
        co_return;
    if (remoteAudio == CapturePermission::missing) {
        const QString answer = co_await questions_.onlyRoomRecorded();
        if (!self)
            co_return;
        if (answer == QStringLiteral("settings")) {
            try {
                co_await capture->openPrivacySettings();
            } catch (const std::exception& e) {
                qWarning().noquote() << "[Tessaline] could not open the settings:" << e.what();
            }
            if (self)
                close(std::nullopt);
            co_return;
        }
        if (answer != QStringLiteral("record")) {
            close(std::nullopt);
            co_return;
        }
    }

    // A start that got through holds the capture until a stop, even when it records nothing by the time it is
    // asked (it ended at once): a page that gives up on it lets it go, or no later recording could start.
    bool begun = false;
    bool running = false;
    // A side lost as the capture starts (a microphone that does not attach) is reported before the start
    // answers: a page that listened only from then on would show a recording of both sides.
    stateSubscription_ = capture->states([this](CaptureState state) { onState(state); });
    try {
        const QString path =
            recording_files::firstSegmentPath(recording_files::recordingsFolder(), Clock::instance().nowMs());
        currentPath_ = path;
        firstPath_ = path;
        co_await capture->start(path);
        begun = true;
        running = co_await capture->isRecording();
        if (!running)
            qWarning().noquote() << "[Tessaline] recorder did not start";
    } catch (const std::exception& e) {
        qWarning().noquote() << "[Tessaline] could not start recording:" << e.what();
    }
    // The page went, or finishing began, while the capture was starting: nothing may go on recording.
    if (!self || closed_ || captureEnded_) {
        if (begun)
            detach(stopQuietly(capture));
        if (self)
            stateSubscription_.cancel();
        co_return;
    }
    if (!running) {
        stateSubscription_.cancel();
        if (begun)
            detach(stopQuietly(capture));
        showMessage(l10n_->couldNotStartRecording());
        close(false);
        co_return;
    }

    startedAt_ = Clock::instance().now().toLocalTime();
    capturing_ = true;
    recording_journal::markRecordingStarted(*firstPath_, startedAt_);
    followRunning();
    ticker_.start();
    followLevels();
    notifyChanged();
    emit recordingStarted();
}

QCoro::Task<> RecordingScreenState::loadTemplates()
{
    QPointer self(this);
    // Taken now: the screen may have gone by the time the list arrives.
    const QString general = l10n_ ? l10n_->templateGeneral() : QString();
    try {
        std::vector<Json> templates = co_await Api::instance().getTemplates();
        // A template without a label would be an empty chip that nobody can tell apart: it is not offered.
        std::erase_if(templates, [](const Json& entry) { return nameOf(entry, "label").trimmed().isEmpty(); });
        // The first chip, "General", stands for no template: a general template of the backend's own would show
        // the same choice twice.
        std::erase_if(templates, [&general](const Json& entry) {
            return nameOf(entry, "id").compare(QLatin1String("general"), Qt::CaseInsensitive) == 0
                   || (!general.isEmpty() && nameOf(entry, "label").trimmed().compare(general, Qt::CaseInsensitive) == 0);
        });
        templateCache() = templates;
        if (!self || !shown())
            co_return;
        templates_ = templates;
        emit templatesChanged();
    } catch (const std::exception& e) {
        qInfo().noquote() << "[Tessaline] templates not loaded:" << e.what();
    }
}

QCoro::Task<> RecordingScreenState::loadTeams()
{
    QPointer self(this);
    try {
        const std::vector<Json> teams = co_await Api::instance().listTeams();
        if (!self || !shown())
            co_return;
        const std::optional<QString> stored = preference_keys::kRecordTeamId.get();
        teams_ = teams;
        teamId_.reset();
        for (const Json& team : teams_) {
            if (stored && nameOf(team, "id") == *stored)
                teamId_ = stored;
        }
        emit teamsChanged();
    } catch (const std::exception& e) {
        qInfo().noquote() << "[Tessaline] teams not loaded:" << e.what();
    }
}

void RecordingScreenState::tick()
{
    if (paused_ || !shown())
        return;
    emit clockTicked();
}

qint64 RecordingScreenState::elapsedSeconds() const
{
    qint64 ms = ranMs_;
    if (runningSinceMs_)
        ms += std::max<qint64>(0, SteadyClock::instance().nowMs() - *runningSinceMs_);
    return ms / 1000;
}

void RecordingScreenState::setPaused(bool paused)
{
    paused_ = paused;
    followRunning();
}

// The recording runs from its first capture until it pauses, finishes or the page goes. Paused, its sound goes on
// while the capture records.
void RecordingScreenState::followRunning()
{
    const bool running = startedAt_ && !paused_ && !finishing_ && !closed_;
    const bool held = startedAt_ && paused_ && capturing_ && !finishing_ && !closed_;
    const qint64 now = SteadyClock::instance().nowMs();
    if (running && !runningSinceMs_) {
        runningSinceMs_ = now;
    } else if (!running && runningSinceMs_) {
        ranMs_ += std::max<qint64>(0, now - *runningSinceMs_);
        runningSinceMs_.reset();
    }
    if (held && !heldPausedSinceMs_) {
        heldPausedSinceMs_ = now;
    } else if (!held && heldPausedSinceMs_) {
        heldPausedMs_ += std::max<qint64>(0, now - *heldPausedSinceMs_);
        heldPausedSinceMs_.reset();
    }
}

void RecordingScreenState::setCapturing(bool capturing)
{
    capturing_ = capturing;
    followRunning();
}

qint64 RecordingScreenState::soundSeconds() const
{
    qint64 ms = ranMs_ + heldPausedMs_;
    const qint64 now = SteadyClock::instance().nowMs();
    for (const std::optional<qint64>& since : {runningSinceMs_, heldPausedSinceMs_}) {
        if (since)
            ms += std::max<qint64>(0, now - *since);
    }
    return ms / 1000;
}

void RecordingScreenState::onLevel(double level)
{
    if (!shown())
        return;
    level_ = level;
    levelHistory_.push_back(paused_ ? 0.0 : level);
    if (levelHistory_.size() > size_t(kLevelHistory))
        levelHistory_.erase(levelHistory_.begin());
    emit levelChanged();
}

void RecordingScreenState::setLevelsShown(bool shown)
{
    levelsShown_ = shown;
    followLevels();
}

// Levels are taken while the recording runs and someone sees them.
void RecordingScreenState::followLevels()
{
    const bool wanted = levelsShown_ && startedAt_ && !finishing_ && !closed_;
    if (!wanted)
        levelSubscription_.cancel();
    else if (!levelSubscription_.isActive())
        levelSubscription_ = capture_->levels([this](double level) { onLevel(level); });
}

void RecordingScreenState::mark()
{
    if (paused_ || finishing_ || !firstPath_)
        return;
    // A mark names its moment in the sound the upload holds, which a stretch the capture recorded on while the
    // clock stood still is part of.
    const int t = int(soundSeconds());
    if (!recording_files::acceptsMark(marks_, t))
        return;
    marks_.append(t);
    // A mark that cannot be written still counts: it travels with the upload.
    recording_files::writeMarks(marksFile(), marks_);
    notifyChanged();
}

QCoro::Task<bool> RecordingScreenState::switchSegment()
{
    if (!currentPath_ || finishing_ || captureEnded_)
        co_return false;
    QPointer self(this);
    // Until the move is over, the segment it closes may still be on its way into its file: an end of the recording
    // meanwhile would miss that file, and a discard would leave it behind to come back as a draft.
    const auto moving = std::make_shared<QPromise<void>>();
    moving->start();
    switching_ = moving->future();
    const auto moved = qScopeGuard([moving] { moving->finish(); });
    const std::shared_ptr<MeetingCapture> capture = capture_;
    std::optional<QString> closed;
    setCapturing(false);
    try {
        closed = co_await capture->stop();
    } catch (const std::exception& e) {
        qWarning().noquote() << "[Tessaline] could not close the segment:" << e.what();
    }
    if (!self)
        co_return false;
    co_await noteCaptured(closed);
    // Finishing has begun meanwhile: it takes over the capture, and nothing may start again.
    if (!self || finishing_ || captureEnded_)
        co_return false;
    // A segment whose mix failed (the disk is still full) keeps its tracks. It is mixed before anything new
    // starts, or the recording would go on without it.
    if (leftUnmixed(*currentPath_)) {
        const QString unmixed = *currentPath_;
        const LeftoverMix mixed = co_await mixLeftover(capture, unmixed);
        if (!self)
            co_return false;
        mixNoSpace_ = mixed.noSpace;
        if (finishing_ || captureEnded_ || leftUnmixed(unmixed))
            co_return false;
    }
    // A recording is found by its first file, as a draft and after a crash alike: a first segment that captured
    // nothing left none, so the recording begins in it once more instead of going on in a later one.
    const bool beginsAgain = *currentPath_ == firstPath_ && !QFileInfo::exists(*currentPath_);
    if (!beginsAgain)
        ++segmentNumber_;
    const QString next = beginsAgain ? *currentPath_ : recording_files::segmentPath(*currentPath_, segmentNumber_);
    bool running = false;
    sideLost_ = false;
    try {
        co_await capture->start(next);
        running = co_await capture->isRecording();
    } catch (const std::exception& e) {
        qWarning().noquote() << "[Tessaline] could not start the next segment:" << e.what();
    }
    if (running && !self) {
        detach(stopQuietly(capture));
        co_return false;
    }
    if (!self)
        co_return false;
    setCapturing(running);
    if (!running)
        co_return false;
    if (!beginsAgain && !finishedSegments_.contains(*currentPath_))
        finishedSegments_.append(*currentPath_);
    currentPath_ = next;
    haltedDiskFull_ = false;
    // The recording ended while this segment started: the end, which waits for this move, stops the segment and
    // keeps or discards it with the others.
    if (captureEnded_)
        co_return false;
    recording_journal::markRecordingSegment(int(finishedSegments_.size()) + 1);
    co_return true;
}

void RecordingScreenState::appResumed()
{
    checkCapture(false);
}

void RecordingScreenState::resumeTapped()
{
    checkCapture(true);
}

void RecordingScreenState::checkCapture(bool tapped)
{
    if (!startedAt_ || finishing_ || captureEnded_)
        return;
    detach(paused_ ? resumeCheck(tapped) : captureCheck());
}

QCoro::Task<> RecordingScreenState::resumeCheck(bool tapped)
{
    if (busy_)
        co_return;
    busy_ = true;
    QPointer self(this);
    const std::shared_ptr<MeetingCapture> capture = capture_;
    try {
        co_await capture->resume();
    } catch (const std::exception&) {
        // This capture cannot pause, so there is nothing to resume; the check below decides.
    }
    if (!self)
        co_return;
    bool ok = false;
    if (currentPath_) {
        ok = co_await capture->isRecording();
        if (!self)
            co_return;
    }
    if (!ok)
        ok = co_await switchSegment();
    if (!self)
        co_return;
    // The end of the recording overtook the move and took the capture over: nothing stands paused or failed to
    // restart. A capture that still misses a side records, yet stays paused until it reports the side back.
    if (shown() && !captureEnded_) {
        if (!ok) {
            showMessage(currentPath_ && leftUnmixed(*currentPath_) ? heldBackMessage() : l10n_->couldNotRestartMic());
        } else if (!sideLost_) {
            setPaused(false);
            notifyChanged();
        } else if (tapped) {
            // The tap changes nothing while the side is away: the user hears why again.
            showMessage(l10n_->pausedInterrupted());
        }
    }
    busy_ = false;
}

QCoro::Task<> RecordingScreenState::captureCheck()
{
    if (busy_)
        co_return;
    busy_ = true;
    QPointer self(this);
    const std::shared_ptr<MeetingCapture> capture = capture_;
    const bool records = co_await capture->isRecording();
    if (!self)
        co_return;
    if (!records) {
        const bool ok = co_await switchSegment();
        if (!self)
            co_return;
        if (!ok && shown() && !captureEnded_) {
            setPaused(true);
            notifyChanged();
            showMessage(l10n_->pausedTapResume());
        }
    }
    busy_ = false;
}

void RecordingScreenState::onState(CaptureState state)
{
    if (!shown())
        return;
    switch (state) {
    case CaptureState::paused:
        sideLost_ = true;
        setCapturing(true);
        if (!paused_) {
            setPaused(true);
            notifyChanged();
            showMessage(l10n_->pausedInterrupted());
        }
        break;
    case CaptureState::recording:
        sideLost_ = false;
        setCapturing(true);
        if (paused_ && !busy_) {
            setPaused(false);
            notifyChanged();
            emit messageHidden();
            showMessage(l10n_->recordingResumed());
        }
        break;
    case CaptureState::stopped:
        setCapturing(false);
        if (startedAt_ && !finishing_ && !busy_ && !captureEnded_)
            detach(restartAfterStop());
        break;
    case CaptureState::diskFull:
    case CaptureState::writeFailed:
        // The capture halted and keeps what it wrote: the clock stops with it, and the user is told at once
        // how to go on. Back in the window (after freeing space) the resume check starts a new segment.
        setCapturing(false);
        if (!startedAt_ || finishing_ || captureEnded_)
            break;
        haltedDiskFull_ = state == CaptureState::diskFull;
        setPaused(true);
        notifyChanged();
        emit messageHidden();
        showMessage(state == CaptureState::diskFull ? l10n_->recordingPausedDiskFull() : l10n_->pausedTapResume());
        break;
    }
}

QCoro::Task<> RecordingScreenState::restartAfterStop()
{
    busy_ = true;
    QPointer self(this);
    const bool ok = co_await switchSegment();
    if (!self)
        co_return;
    busy_ = false;
    if (!shown() || captureEnded_)
        co_return;
    // A next segment whose capture misses a side too records, yet stays paused: its start said so.
    setPaused(!ok || sideLost_);
    notifyChanged();
    if (ok) {
        if (!sideLost_) {
            emit messageHidden();
            showMessage(l10n_->recordingResumed());
        }
    } else if (currentPath_ && leftUnmixed(*currentPath_)) {
        // Nothing records on by itself until the segment is saved: the end of the call would change nothing.
        showMessage(heldBackMessage());
    } else {
        showMessage(l10n_->pausedUntilCallEnds());
    }
}

// What was recorded could not be saved yet: still no room only when a full disk halted the capture or the mix found
// none.
QString RecordingScreenState::heldBackMessage() const
{
    return haltedDiskFull_ || mixNoSpace_ ? l10n_->recordingPausedDiskFull() : l10n_->couldNotSaveTryAgain();
}

void RecordingScreenState::stopTicking()
{
    ticker_.stop();
    followRunning();
    levelSubscription_.cancel();
    stateSubscription_.cancel();
}

void RecordingScreenState::beginFinishing()
{
    finishing_ = true;
    stopTicking();
    notifyChanged();
}

QCoro::Task<std::optional<QString>> RecordingScreenState::stopCapture(bool retryMix)
{
    QPointer self(this);
    captureEnded_ = true;
    const std::shared_ptr<MeetingCapture> capture = capture_;
    std::optional<QString> current = currentPath_;
    if (const QFuture<void> moving = switching_; moving.isRunning()) {
        co_await moving;
        if (self)
            current = currentPath_;
    }
    std::optional<QString> stopped;
    try {
        stopped = co_await capture->stop();
    } catch (const std::exception& e) {
        qWarning().noquote() << "[Tessaline] could not stop the capture:" << e.what();
    }
    // A mix that failed leaves the segment's tracks behind: one more try before anything is given up.
    if (retryMix && !stopped && current && leftUnmixed(*current)) {
        const LeftoverMix mixed = co_await mixLeftover(capture, *current);
        stopped = mixed.file;
        if (self)
            mixNoSpace_ = mixed.noSpace;
    }
    recording_journal::clearRecordingJournal();
    if (self)
        co_await noteCaptured(stopped);
    co_return stopped;
}

QCoro::Task<> RecordingScreenState::noteCaptured(std::optional<QString> segment)
{
    if (!segment)
        co_return;
    QPointer self(this);
    const std::shared_ptr<MeetingCapture> capture = capture_;
    const std::optional<double> seconds = co_await capture->capturedSeconds(*segment);
    if (self && seconds)
        capturedSeconds_[*segment] = *seconds;
    if (!self)
        co_return;
    const std::optional<double> held = co_await capture->heldSeconds(*segment);
    if (self && held)
        heldSeconds_[*segment] = *held;
}

QStringList RecordingScreenState::segmentList(const std::optional<QString>& stopped) const
{
    QStringList candidates = finishedSegments_;
    if (stopped && !candidates.contains(*stopped))
        candidates.append(*stopped);
    // A segment closed by a switch that then could not start the next one: its file is complete, and the
    // last stop, with nothing left recording, names no file.
    if (currentPath_ && !candidates.contains(*currentPath_))
        candidates.append(*currentPath_);
    QStringList existing;
    for (const QString& path : candidates) {
        if (QFileInfo(path).isFile())
            existing.append(path);
    }
    return existing;
}

QString RecordingScreenState::marksFile() const
{
    return firstPath_ ? drafts::marksFile(*firstPath_) : QString();
}

QCoro::Task<> RecordingScreenState::stopAndUpload()
{
    if (finishing_)
        co_return;
    QPointer self(this);
    beginFinishing();
    const std::optional<QString> stopped = co_await stopCapture(true);
    if (!self)
        co_return;
    const QStringList segments = segmentList(stopped);
    // Everything this recording may have left on disk, tracks of a failed mix included.
    QStringList everything = segments;
    if (currentPath_ && !everything.contains(*currentPath_))
        everything.append(*currentPath_);

    // The running time ended as finishing began: the wait for the capture to stop adds nothing.
    const qint64 elapsed = elapsedSeconds();
    // The clock stands still while the microphone is lost, yet the capture records the computer's audio on: the
    // sound the files hold counts as much as the clock. Only what the capture vouches for counts, not a size.
    qint64 held = 0;
    for (const QString& segment : segments) {
        if (const auto found = heldSeconds_.find(segment); found != heldSeconds_.end())
            held += qint64(std::floor(std::max(found->second, 0.0)));
    }
    if (elapsed < 3 && held < 3) {
        recording_files::deleteRecording(everything, marksFile());
        close(false);
        co_return;
    }
    if (currentPath_ && leftUnmixed(*currentPath_)) {
        // The last segment could not be mixed, twice. Its tracks stay; nothing is uploaded or deleted. Finish
        // tries the mix again, and the next start of the app does too. Only a capture that halted on a full disk,
        // or a mix that found no room, tells that the disk holds it back: a track that cannot be read, or a disk
        // that cannot confirm the mix, fails the same way with room to spare.
        finishing_ = false;
        setPaused(true);
        notifyChanged();
        showMessage(heldBackMessage());
        co_return;
    }
    if (segments.isEmpty()) {
        recording_files::deleteRecording(everything, marksFile());
        close(false);
        co_return;
    }

    const qint64 captured = recording_files::capturedSeconds(segments, capturedSeconds_);
    if (recording_files::asksPartialCapture(elapsed, captured) && shown()) {
        const bool discardIt = co_await questions_.discardPartialCapture(captured, elapsed);
        if (!self || !shown())
            co_return; // the files stay as a draft
        if (discardIt) {
            recording_files::deleteRecording(everything, marksFile());
            close(false);
            co_return;
        }
    }

    const ProcessingOptions options = co_await questions_.processingOptions();
    if (!self || !shown())
        co_return; // the files stay as a draft

    UploadFields fields;
    fields.extraParts = segments.mid(1);
    fields.durationSec = std::max(elapsed, held);
    fields.startedAt = startedAt_;
    fields.parentId = args_.parentId;
    fields.title = title_;
    fields.templateId = templateId_;
    fields.consentNoted = consentNoted_;
    fields.teamId = teamId_;
    for (const int mark : marks_)
        fields.marks.append(mark);
    const QString marks = marksFile();
    // A named callback, not a lambda inside the co_await: g++ 12 destroys such temporaries twice.
    const Api::Progress progress = [self](qint64 sent, qint64 total) {
        if (!self || total <= 0)
            return;
        self->uploadProgress_ = double(sent) / double(total);
        self->notifyChanged();
    };
    try {
        const QString first = segments.first();
        co_await Api::instance().uploadMeeting(first, progress, options.language, options.tier, fields);
    } catch (const std::exception& e) {
        qWarning().noquote() << "[Tessaline] upload failed, kept as a draft:" << e.what();
        if (self && shown()) {
            showMessage(l10n_->noConnectionDraftSaved());
            close(true);
        }
        co_return;
    }
    recording_files::deleteRecording(segments, marks);
    detach([]() -> QCoro::Task<> {
        try {
            co_await Notifier::init();
        } catch (const std::exception& e) {
            qInfo().noquote() << "[Tessaline] notifications not set up:" << e.what();
        }
    }());
    if (self && shown())
        close(true);
}

QCoro::Task<> RecordingScreenState::discard()
{
    if (finishing_)
        co_return;
    QPointer self(this);
    beginFinishing();
    const std::optional<QString> stopped = co_await stopCapture(false);
    if (!self)
        co_return;
    QStringList everything = finishedSegments_;
    for (const std::optional<QString>& path : {stopped, currentPath_}) {
        if (path && !everything.contains(*path))
            everything.append(*path);
    }
    // The tracks go too, or the next start would mix a discarded recording back into a draft.
    recording_files::deleteRecording(everything, marksFile());
    close(false);
}

QCoro::Task<bool> RecordingScreenState::keepAsDraft()
{
    beginFinishing();
    co_await stopCapture(true);
    // Whatever was mixed is a draft now; tracks of a mix that failed are mixed at the next start.
    co_return true;
}

void RecordingScreenState::close(std::optional<bool> result)
{
    if (closed_)
        return;
    closed_ = true;
    stopTicking();
    emit closeRequested(result ? QVariant(*result) : QVariant());
}
