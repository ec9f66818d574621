#pragma once

#include "app/common/recording_args.h"
#include "platform/json.h"
#include "platform/subscription.h"

#include <QCoroTask>
#include <QDateTime>
#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariant>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class AppLocalizations;
class MeetingCapture;
struct ProcessingOptions;
enum class CaptureState;
enum class CapturePermission;

// What the recording asks the user in the middle of its own work. The page supplies the questions.
struct RecordingQuestions
{
    // The computer's audio cannot be recorded: "settings" opens the system's settings, "record" records the room
    // alone, anything else gives up.
    std::function<QCoro::Task<QString>()> onlyRoomRecorded;
    // Part of the recording has no audio: whether to throw it away (else what there is is kept).
    std::function<QCoro::Task<bool>(qint64 capturedSec, qint64 elapsedSec)> discardPartialCapture;
    // The processing options of the upload.
    std::function<QCoro::Task<ProcessingOptions>()> processingOptions;
};

// One meeting, or one spoken note to self, being recorded: the capture with its segments, the journal, the
// clock, the marks and levels, the team and template chosen, then finishing: the upload, the draft kept after
// a failure, or the files thrown away. The page (RecordingScreen) draws it and follows changed(); see
// app/common/screen_factory.h for the shape every screen has.
class RecordingScreenState final : public QObject
{
    Q_OBJECT
public:
    static constexpr int kLevelHistory = 36;

    RecordingScreenState(RecordingScreenArgs args, RecordingQuestions questions, QObject* parent);
    // Taken away while recording (a link closed every screen above home): what was recorded stays as a draft.
    ~RecordingScreenState() override;

    // The template list, fetched at most once per run of the app; none until then.
    static std::optional<std::vector<Json>>& templateCache();

    // ---- what the page shows ----

    const RecordingScreenArgs& args() const { return args_; }
    const AppLocalizations& l10n() const { return *l10n_; }
    // Whether a capture has run (the start sequence got through).
    bool recording() const { return startedAt_.has_value(); }
    // The recording's real running time, whole seconds, less the time it stood paused.
    qint64 elapsedSeconds() const;
    const QList<int>& marks() const { return marks_; }
    bool isPaused() const { return paused_; }
    bool isFinishing() const { return finishing_; }
    // Closed: the page leaves with closeRequested's result.
    bool isClosed() const { return closed_; }
    const QStringList& finishedSegments() const { return finishedSegments_; }
    std::optional<QString> currentPath() const { return currentPath_; }
    double level() const { return level_; }
    const std::vector<double>& levelHistory() const { return levelHistory_; }
    double uploadProgress() const { return uploadProgress_; }
    bool consentNoted() const { return consentNoted_; }
    const std::vector<Json>& teams() const { return teams_; }
    const std::vector<Json>& templates() const { return templates_; }
    const std::optional<QString>& teamId() const { return teamId_; }
    const std::optional<QString>& templateId() const { return templateId_; }

    // ---- actions ----

    // The start sequence (permissions, the computer-audio question, the first segment) and the lists of teams
    // and templates.
    void begin();
    // One tick of the clock (every intervals().recordingTick): the page shows the running time anew (clockTicked;
    // nothing else of the page changes with it). Ticks count nothing: a busy machine may drop some, and the clock
    // still says how long the recording ran.
    void tick();
    // The app is back in the foreground: checks that the capture still records and restarts it if not.
    void appResumed();
    // The user tapped the pause sign: as appResumed, and while a side of the capture is still lost the page says
    // so again, the recording staying paused.
    void resumeTapped();
    void mark();
    // Whether anyone sees the levels: the page says not while its window is hidden or minimised. Meanwhile
    // the capture sends none, so nothing wakes for them; the levels follow again from the moment they show.
    void setLevelsShown(bool shown);
    void setTitle(const QString& title) { title_ = title; }
    void setConsentNoted(bool noted);
    // The team the meeting belongs to (remembered for the next recording), or none for a personal one.
    void chooseTeam(std::optional<QString> teamId);
    void chooseTemplate(std::optional<QString> templateId);
    QCoro::Task<> stopAndUpload();
    QCoro::Task<> discard();
    // Stops the capture and keeps what was recorded as a draft; true once the file is written.
    QCoro::Task<bool> keepAsDraft();

signals:
    void changed();
    // A new input level (the meter alone).
    void levelChanged();
    // The running time moved on (the clock alone).
    void clockTicked();
    void teamsChanged();
    void templatesChanged();
    void message(const QString& text);
    void messageHidden();
    // The recording is over: true (uploaded, or kept as a draft after a failed upload), false (discarded, too
    // short, or the start failed), or no result (a permission was missing or the question was turned down).
    void closeRequested(const QVariant& result);
    // The first capture runs and the clock ticks.
    void recordingStarted();

private:
    QCoro::Task<> startSequence();
    QCoro::Task<> loadTemplates();
    QCoro::Task<> loadTeams();
    void onLevel(double level);
    void followLevels();
    void setPaused(bool paused);
    // Starts or ends the current stretch of running time as the recording runs or stands, and the stretch it stands
    // while the capture records on.
    void followRunning();
    // The capture records, or no longer does: a pause while it records is part of the recording's sound.
    void setCapturing(bool capturing);
    // Where the sound of the recording stands now, whole seconds: its running time and the stretches the capture
    // recorded on while it stood paused.
    qint64 soundSeconds() const;
    void onState(CaptureState state);
    QCoro::Task<bool> switchSegment();
    // Back in the window or the pause sign tapped: a paused recording tries to go on, a running one checks that
    // the capture still records.
    void checkCapture(bool tapped);
    QCoro::Task<> resumeCheck(bool tapped);
    QCoro::Task<> captureCheck();
    QCoro::Task<> restartAfterStop();
    // What the page says while a segment that could not be mixed holds the recording back.
    QString heldBackMessage() const;
    void beginFinishing();
    // Stops the capture for good and clears the journal; answers the file it finished. With retryMix, a mix
    // that failed is tried once more.
    QCoro::Task<std::optional<QString>> stopCapture(bool retryMix);
    // Learns from the capture how much sound it really delivered into a segment it closed.
    QCoro::Task<> noteCaptured(std::optional<QString> segment);
    void stopTicking();
    QStringList segmentList(const std::optional<QString>& stopped) const;
    QString marksFile() const;
    void close(std::optional<bool> result);
    // A check before the start found the sound server missing or silent: the page says so and closes without a
    // recording. Answers whether it closed.
    bool closedForSilentServer(CapturePermission answer);
    bool shown() const { return !closed_; }
    void showMessage(const QString& text) { emit message(text); }
    void notifyChanged();

    RecordingScreenArgs args_;
    RecordingQuestions questions_;
    std::shared_ptr<const AppLocalizations> l10n_;
    std::shared_ptr<MeetingCapture> capture_;
    std::optional<QDateTime> startedAt_;
    // The running time of the stretches that ended, and when the current one began on the steady clock (none
    // while paused, finishing, or not started).
    qint64 ranMs_ = 0;
    std::optional<qint64> runningSinceMs_;
    // The capture records, both sides or the one it still has: a recording paused for a lost side has its sound go
    // on in the segment while the clock stands still. The time it stood so, and since when it stands so now.
    bool capturing_ = false;
    qint64 heldPausedMs_ = 0;
    std::optional<qint64> heldPausedSinceMs_;
    QTimer ticker_;
    bool paused_ = false;
    bool busy_ = false;
    QStringList finishedSegments_;
    // Seconds of sound the capture delivered into each closed segment, where it could tell.
    std::map<QString, double> capturedSeconds_;
    // The seconds of sound each of those files holds, a stretch the capture had the computer's audio alone for
    // included, while the clock stood still.
    std::map<QString, double> heldSeconds_;
    int segmentNumber_ = 1;
    QList<int> marks_;
    bool finishing_ = false;
    // The capture was stopped for good (finish, discard, or keeping a draft); nothing restarts it.
    bool captureEnded_ = false;
    // The capture last halted because the disk is full, and no segment has started since: a segment that cannot be
    // mixed is then held back by the disk. Any other halt is another failure.
    bool haltedDiskFull_ = false;
    // The last mix of a segment's tracks failed for want of room on the disk: held back by the disk too, halt or not.
    bool mixNoSpace_ = false;
    // The capture reported a side lost and not yet its return: it answers that it records while it has the other
    // side alone, which is no reason to show the recording running. Each segment's start reports its own loss.
    bool sideLost_ = false;
    // The move to the next segment under way, if any: the end of the recording waits for it.
    QFuture<void> switching_;
    double uploadProgress_ = 0.0;
    double level_ = 0.0;
    std::vector<double> levelHistory_;
    std::optional<QString> firstPath_;
    std::optional<QString> currentPath_;
    QString title_;
    std::optional<QString> templateId_;
    bool consentNoted_ = false;
    std::vector<Json> templates_;
    std::optional<QString> teamId_;
    std::vector<Json> teams_;
    bool levelsShown_ = true;
    Subscription levelSubscription_;
    Subscription stateSubscription_;
    bool closed_ = false;
};
