#pragma once

#include "app/recording/recording_args.h"
#include "platform/json.h"
#include "platform/subscription.h"
#include "toolkit/navigator.h"

#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

class AppLocalizations;
class MeetingCapture;
class QAbstractButton;
class QButtonGroup;
class QLabel;
class QLineEdit;
class QProgressBar;
class QWidget;
enum class CaptureState;

namespace toolkit {
class Button;
}

// The recording screen's files and rules. A recording lives in the recordings folder as one compressed file
// per segment: the first named by its start in milliseconds ("1767225600000.m4a"), later ones with "-p" and
// their number ("1767225600000-p2.m4a"), and one marks file named after the first (".marks.json"). While a
// segment records, the capture plug-in keeps its two tracks beside it (".system.caf", ".mic.caf").
namespace recording_screen {

// Set while a recording screen is open, from the start of its start sequence until it closes. Drafts are not
// retried meanwhile.
bool recordingActive();

// The template list, fetched at most once per run of the app; none until then.
std::optional<std::vector<Json>>& templateCache();

// The folder of recordings below the documents folder (drafts::recordingsFolder), created with its parents.
QString recordingsFolder();
// The first segment of a recording started at nowMs (milliseconds since the epoch).
QString firstSegmentPath(const QString& folder, qint64 nowMs);
// A segment's path without its segment number and extension: ".../1767225600000".
QString segmentBase(const QString& path);
// The path of segment `number` (2 and up) of the recording that `path` belongs to.
QString segmentPath(const QString& path, int number);
// The two tracks the capture keeps beside a segment while it records: the computer's audio, the microphone.
QStringList trackPaths(const QString& segmentPath);

// The clock: "mm:ss" below one hour, "h:mm:ss" from one hour.
QString clockText(qint64 seconds);
// Whether a mark at t seconds is taken: the first always, later ones at least 5 s after the last.
bool acceptsMark(const QList<int>& marks, int t);
// Seconds of audio in the segment files, from their sizes at 32 kbit/s (each file rounded down).
qint64 capturedSeconds(const QStringList& files);
// Whether to ask before keeping a recording: past 59 s, with audio for less than 60 % of the time.
bool asksPartialCapture(qint64 elapsedSec, qint64 capturedSec);
// Seconds as minutes, any started minute counting whole.
int minutesRoundedUp(qint64 seconds);

// Replaces the marks file's content with the marks as a JSON array; false when it could not be written.
bool writeMarks(const QString& path, const QList<int>& marks);
// Deletes the files (tracks of each segment included) and the marks file; failures are ignored.
void deleteRecording(const QStringList& segments, const QString& marksFile);

} // namespace recording_screen

// The page on which one meeting, or one spoken note to self, is recorded, then uploaded, kept as a draft or
// thrown away. Pushed full-screen; it leaves with true (uploaded, or kept as a draft after a failed upload),
// false (discarded, too short, or the start failed) or no result (it closed before recording: a permission
// was missing or the user turned the computer-audio question down).
//
// Back never closes it directly: it asks first. A page taken away while it records (a link that closes every
// screen above home) stops the capture and keeps the recording as a draft; closing the window while it
// records asks first, and "Stop & save" keeps the recording as a draft before the window goes.
class RecordingScreen final : public toolkit::Page
{
    Q_OBJECT
public:
    using Args = RecordingScreenArgs;

    static constexpr int kLevelHistory = 36;

    explicit RecordingScreen(Args args = {}, QWidget* parent = nullptr);
    ~RecordingScreen() override;

    // Whether the window may close now. While a recording runs it asks: "Cancel" keeps recording (false);
    // "Stop & save" stops the capture and keeps the recording as a draft (true, once the file is written).
    // True at once when no recording screen records.
    static QCoro::Task<bool> confirmClose();

    // Back: the exit question. Never lets the navigator take the page away itself.
    QCoro::Task<bool> mayGoBack() override;

    // One tick of the clock (every intervals().recordingTick): a second more of recording unless paused.
    void tick();
    // The app is back in the foreground: checks that the capture still records and restarts it if not.
    void appResumed();

    // What the page shows and holds, for the opener's tests.
    qint64 elapsedSeconds() const { return elapsed_; }
    const QList<int>& marks() const { return marks_; }
    bool isPaused() const { return paused_; }
    bool isFinishing() const { return finishing_; }
    const QStringList& finishedSegments() const { return finishedSegments_; }
    std::optional<QString> currentPath() const { return currentPath_; }
    const std::vector<double>& levelHistory() const { return levelHistory_; }

signals:
    // The first capture runs and the clock ticks.
    void recordingStarted();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Starting.
    QCoro::Task<> startSequence();
    QCoro::Task<> loadTemplates();
    QCoro::Task<> loadTeams();
    // Recording.
    void onLevel(double level);
    void onState(CaptureState state);
    void mark();
    QCoro::Task<bool> switchSegment();
    QCoro::Task<> resumeCheck();
    QCoro::Task<> captureCheck();
    QCoro::Task<> restartAfterStop();
    // Finishing.
    QCoro::Task<> exitQuestion();
    QCoro::Task<> stopAndUpload();
    QCoro::Task<> discard();
    void beginFinishing();
    // Stops the capture for good and clears the journal; answers the file it finished. With retryMix, a mix
    // that failed is tried once more.
    QCoro::Task<std::optional<QString>> stopCapture(bool retryMix);
    QCoro::Task<bool> keepAsDraft();
    QCoro::Task<> askBeforeWindowCloses();
    void stopTicking();
    QStringList segmentList(const std::optional<QString>& stopped) const;
    QString marksFile() const;
    void close(std::optional<bool> result);
    bool shown() const { return !closed_; }
    void showMessage(const QString& text);

    // Drawing.
    void build();
    void rebuildTeamChips();
    void rebuildTemplateChips();
    void refresh();

    Args args_;
    std::shared_ptr<const AppLocalizations> l10n_;
    std::shared_ptr<MeetingCapture> capture_;

    std::optional<QDateTime> startedAt_;
    qint64 elapsed_ = 0;
    QTimer ticker_;
    bool paused_ = false;
    bool busy_ = false;
    QStringList finishedSegments_;
    int segmentNumber_ = 1;
    QList<int> marks_;
    bool finishing_ = false;
    // The capture was stopped for good (finish, discard, or keeping a draft); nothing restarts it.
    bool captureEnded_ = false;
    double uploadProgress_ = 0.0;
    double level_ = 0.0;
    std::vector<double> levelHistory_;
    std::optional<QString> firstPath_;
    std::optional<QString> currentPath_;
    std::optional<QString> templateId_;
    bool consentNoted_ = false;
    std::vector<Json> templates_;
    std::optional<QString> teamId_;
    std::vector<Json> teams_;
    Subscription levelSubscription_;
    Subscription stateSubscription_;

    bool started_ = false;
    bool closed_ = false;
    QPointer<QWidget> watchedWindow_;

    QWidget* levelMeter_ = nullptr;
    QLabel* clock_ = nullptr;
    QLabel* status_ = nullptr;
    QLineEdit* title_ = nullptr;
    QWidget* teamRow_ = nullptr;
    QWidget* templateRow_ = nullptr;
    QButtonGroup* teamGroup_ = nullptr;
    QButtonGroup* templateGroup_ = nullptr;
    QAbstractButton* consent_ = nullptr;
    QWidget* actions_ = nullptr;
    toolkit::Button* markButton_ = nullptr;
    toolkit::Button* finishButton_ = nullptr;
    QWidget* upload_ = nullptr;
    QProgressBar* uploadBar_ = nullptr;
    QLabel* uploadText_ = nullptr;
};
