#pragma once

#include "app/detail/audio_player_bar.h"
#include "app/detail/detail_screen_state.h"
#include "platform/json.h"
#include "toolkit/navigator.h"

#include <QPointer>

#include <memory>
#include <optional>

class AppLocalizations;
class MinutesTab;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QTabWidget;
class QToolButton;
class QVBoxLayout;

namespace detail_widgets {
class FillBar;
}
namespace toolkit {
class ElidedLabel;
}

// A meeting's page: a spinner until the meeting is loaded, the processing view while the backend works on
// it, then the minutes and the transcript in two tabs under an app bar with the meeting's actions. Opened at
// a task when `focusTask` ({"idx": index in the minutes' action items, "task": the task as listed}) is given.
// What later features add (transcript, playback, participants, sheets) plugs in through detail_plugins.h.
class DetailScreen final : public toolkit::Page
{
    Q_OBJECT
public:
    // `players` are where the page's playback bar gets its players.
    explicit DetailScreen(QString meetingId, std::optional<Json> focusTask = std::nullopt, QWidget* parent = nullptr,
                          DetailHooks hooks = {},
                          audio_player_bar::Players players = audio_player_bar::programPlayers());
    ~DetailScreen() override;

    const QString meetingId;
    const std::optional<Json> focusTask;

    enum class View
    {
        Loading,
        Processing,
        Meeting,
    };
    View view() const { return view_; }
    DetailScreenState* state() const { return state_; }
    const AppLocalizations& l10n() const { return *l10n_; }
    QTabWidget* tabs() const { return tabs_; }
    MinutesTab* minutesTab() const { return minutes_; }
    // The playback bar while one shows.
    QWidget* playbackBar() const { return playback_; }
    const audio_player_bar::Players& players() const { return players_; }

    // ---- what the app bar and the minutes start (each asks first where a sheet or a dialog is needed) ----

    QCoro::Task<> showVibe();
    QCoro::Task<> confirmDeleteRecording();
    QCoro::Task<> showThread();
    QCoro::Task<> recordFollowUp();
    // The "More" menu's entries as they are now: "vibe", and "delete-audio" while the meeting has its audio.
    QStringList moreEntries() const;
    void chooseMore(const QString& entry);
    // The transcript tab at that segment (the state's jumpToSegment asks for it).
    void showSegment(int index);

private:
    void buildAppBar();
    void buildProcessingView();
    void buildMeetingView();
    void redraw();
    void redrawProcessing();
    void redrawMeeting();
    void fillTranscriptFallback();
    void fillTranscriptIfShown();

    std::shared_ptr<const AppLocalizations> l10n_;
    audio_player_bar::Players players_;
    DetailScreenState* state_;
    View view_ = View::Loading;
    QStackedWidget* stack_;
    // Processing view.
    QWidget* processingView_;
    detail_widgets::FillBar* progress_;
    QLabel* loadError_;
    QPushButton* retry_;
    QLabel* headline_;
    QLabel* eta_;
    QLabel* body_;
    QLabel* working_;
    // Meeting view.
    QWidget* meetingView_;
    QVBoxLayout* meetingColumn_;
    QTabWidget* tabs_;
    MinutesTab* minutes_;
    QPlainTextEdit* transcriptFallback_ = nullptr;
    QPointer<QWidget> playback_;
    bool meetingShownOnce_ = false;
    quint64 minutesDrawnFor_ = 0;
    quint64 companionsDrawnFor_ = 0;
    quint64 transcriptDrawnFor_ = 0;
    // App bar.
    toolkit::ElidedLabel* title_;
    toolkit::ElidedLabel* meetingTitle_ = nullptr; // the meeting's title, on a line of its own under the bar
    QToolButton* ask_;
    QToolButton* bookmark_;
    QToolButton* edit_;
    QToolButton* fixTerm_;
    QToolButton* language_;
    QToolButton* share_;
    QToolButton* more_;
};
