#pragma once

#include "app/common/recording_args.h"
#include "app/recording/recording_screen_state.h"
#include "toolkit/navigator.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class AppLocalizations;
class LevelMeter;
class QAbstractButton;
class QLabel;
class QLineEdit;
class QProgressBar;
class QWidget;

namespace toolkit {
class Button;
class ChipStrip;
class ChoiceChipModel;
}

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
    static constexpr int kLevelHistory = RecordingScreenState::kLevelHistory;

    explicit RecordingScreen(Args args = {}, QWidget* parent = nullptr);
    ~RecordingScreen() override;

    // Whether the window may close now. While a recording runs it asks: "Cancel" keeps recording (false);
    // "Stop & save" stops the capture and keeps the recording as a draft (true, once the file is written).
    // True at once when no recording screen records.
    static QCoro::Task<bool> confirmClose();
    // Back: the exit question. Never lets the navigator take the page away itself.
    QCoro::Task<bool> mayGoBack() override;

    RecordingScreenState* state() const { return state_; }
    // One tick of the clock, and the app back in the foreground (the state's).
    void tick();
    void appResumed();

    // What the page shows and holds, for the opener's tests.
    qint64 elapsedSeconds() const { return state_->elapsedSeconds(); }
    const QList<int>& marks() const { return state_->marks(); }
    bool isPaused() const { return state_->isPaused(); }
    bool isFinishing() const { return state_->isFinishing(); }
    const QStringList& finishedSegments() const { return state_->finishedSegments(); }
    std::optional<QString> currentPath() const { return state_->currentPath(); }
    const std::vector<double>& levelHistory() const { return state_->levelHistory(); }

signals:
    // The first capture runs and the clock ticks.
    void recordingStarted();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QCoro::Task<QString> askOnlyRoomRecorded();
    QCoro::Task<bool> askDiscardPartialCapture(qint64 captured, qint64 elapsed);
    QCoro::Task<> exitQuestion();
    QCoro::Task<> askBeforeWindowCloses();
    void build();
    void rebuildTeamChips();
    void rebuildTemplateChips();
    void refresh();
    void showClock(const QString& text);
    void setOnScreen(bool onScreen);

    RecordingScreenState* state_ = nullptr;
    bool started_ = false;
    bool onScreen_ = true; // the window shows, neither hidden nor minimised
    QPointer<QWidget> watchedWindow_;
    LevelMeter* levelMeter_ = nullptr;
    QLabel* clock_ = nullptr;
    int clockShape_ = -1; // the length of the time the clock's size was fitted to
    QLabel* status_ = nullptr;
    QLineEdit* title_ = nullptr;
    toolkit::ChipStrip* teamRow_ = nullptr;
    toolkit::ChipStrip* templateRow_ = nullptr;
    toolkit::ChoiceChipModel* teamChips_ = nullptr;
    toolkit::ChoiceChipModel* templateChips_ = nullptr;
    QAbstractButton* consent_ = nullptr;
    QWidget* actions_ = nullptr;
    toolkit::Button* markButton_ = nullptr;
    std::optional<bool> markStarred_; // the star the mark button shows; unset before the first refresh
    toolkit::Button* finishButton_ = nullptr;
    QWidget* upload_ = nullptr;
    QProgressBar* uploadBar_ = nullptr;
    QLabel* uploadText_ = nullptr;
};
