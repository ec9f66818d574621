#pragma once

#include "app/people/team_meeting_screen_state.h"
#include "toolkit/navigator.h"

#include <QPointer>

#include <memory>

class QScrollArea;
class QStackedWidget;
class QTabWidget;
class QVBoxLayout;

namespace toolkit {
class WaitingView;
}

// A meeting shared into a team, read-only: its minutes and its transcript in two tabs. Opened with a task, it
// starts on the transcript with the task's segment at the top, set off. Draws TeamMeetingScreenState.
class TeamMeetingScreen final : public toolkit::Page
{
    Q_OBJECT
public:
    TeamMeetingScreen(QString teamId, QString meetingId, std::optional<Json> focusTask, QWidget* parent = nullptr);
    TeamMeetingScreen(QString teamId, QString meetingId, std::optional<Json> focusTask,
                      std::shared_ptr<const AppLocalizations> l10n, QWidget* parent = nullptr);

    TeamMeetingScreenState* state() const { return state_; }
    QTabWidget* tabs() const { return tabs_; }
    QScrollArea* transcript() const { return transcript_; }
    QScrollArea* minutes() const { return minutes_; }
    // The block of the focused segment, or none.
    QWidget* focusedBlock() const { return focused_; }
    QString waitingText() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void redraw();
    void fillMinutes();
    void fillTranscript();
    // Puts the focused segment at the top of the transcript, while the user has not scrolled it.
    void scrollToFocus();

    TeamMeetingScreenState* state_;
    QStackedWidget* body_;
    toolkit::WaitingView* waiting_;
    QTabWidget* tabs_;
    QScrollArea* minutes_;
    QVBoxLayout* minutesColumn_;
    QScrollArea* transcript_;
    QVBoxLayout* transcriptColumn_;
    QPointer<QWidget> focused_;
    bool built_ = false;
    bool holdFocus_ = false;
};
