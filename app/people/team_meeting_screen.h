#pragma once

#include "app/people/team_meeting_screen_state.h"
#include "toolkit/navigator.h"

#include <memory>
#include <optional>

class PageRowList;
class QStackedWidget;
class QTabWidget;

namespace toolkit {
class WaitingView;
}

// A meeting shared into a team, read-only: its minutes and its transcript in two tabs, each a list painted from a
// model. Opened with a task, it starts on the transcript with the task's segment at the top, set
// off. Draws TeamMeetingScreenState.
class TeamMeetingScreen final : public toolkit::Page
{
    Q_OBJECT
public:
    TeamMeetingScreen(QString teamId, QString meetingId, std::optional<Json> focusTask, QWidget* parent = nullptr);
    TeamMeetingScreen(QString teamId, QString meetingId, std::optional<Json> focusTask,
                      std::shared_ptr<const AppLocalizations> l10n, QWidget* parent = nullptr);

    TeamMeetingScreenState* state() const { return state_; }
    QTabWidget* tabs() const { return tabs_; }
    PageRowList* transcript() const { return transcript_; }
    PageRowList* minutes() const { return minutes_; }
    // The row of the focused segment, set off; none when there is none.
    std::optional<int> focusedRow() const { return focused_; }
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
    PageRowList* minutes_;
    PageRowList* transcript_;
    std::optional<int> focused_;
    bool built_ = false;
    bool holdFocus_ = false;
};
