#pragma once

#include "app/common/load_order.h"
#include "app/people/team_rules.h"
#include "platform/json.h"

#include <QCoroTask>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class AppLocalizations;

// What a team's page asks of the page that shows it.
class TeamDetailScreenHost
{
public:
    // Shows a message in the window the action began in, also after the user has left the page.
    using Messenger = std::function<void(const QString& text)>;

    virtual ~TeamDetailScreenHost() = default;

    // The shared meeting, read-only, over the team's page; at the task's segment when a focus {idx, task} is
    // given. Ends when it closes.
    virtual QCoro::Task<> openTeamMeeting(QString teamId, QString meetingId, std::optional<Json> focusTask) = 0;
    // Hands the text to the share sheet; ends when the user is done with it.
    virtual QCoro::Task<> shareText(QString text) = 0;
    // Where the messages of an action starting now go.
    virtual Messenger messenger() = 0;
};

// One team's page: its shared meetings, the open tasks of those meetings by owner, and its members with the
// join code. The page (TeamDetailScreen) draws it, follows changed() and supplies the host; see
// app/common/screen_factory.h.
class TeamDetailScreenState final : public QObject
{
    Q_OBJECT
public:
    // The host outlives the state (the page is both, or owns the state).
    TeamDetailScreenState(TeamDetailScreenHost& host, QString teamId, std::shared_ptr<const AppLocalizations> l10n,
                          QObject* parent = nullptr);

    const QString teamId;

    // None until the first successful load.
    std::optional<Json> team;
    // None until the team's tasks have loaded.
    std::optional<std::vector<Json>> tasks;
    // The profile's display name, which recognises the user's own tasks; none until known.
    std::optional<QString> displayName;
    // `couldNotLoadThisTeam` after a failed load; none after a successful one.
    std::optional<QString> error;
    const AppLocalizations& l10n() const { return *l10n_; }
    std::shared_ptr<const AppLocalizations> sharedL10n() const { return l10n_; }

    bool isOwner() const;
    std::optional<QString> joinCode() const;
    std::vector<team_rules::TaskGroup> taskGroups() const;

    // The team, then its tasks, then the profile, each after the one before. A failure of the team or its tasks
    // ends the load and keeps what was shown; a failure of the profile is ignored. Only the latest load counts:
    // one that a later load has overtaken drops what it reads.
    QCoro::Task<> load();
    // Takes a shared meeting out of the team. A meeting the backend no longer has counts as taken out; any other
    // refusal shows its message and keeps the meeting listed.
    QCoro::Task<> removeMeeting(QString meetingId);
    // The user's finished meetings to offer for sharing; none (after a message) when there is nothing to offer.
    QCoro::Task<std::optional<std::vector<Json>>> shareableMeetings();
    // Shares the user's meeting into the team and loads again. A refusal shows its message, also when the user
    // has left the page meanwhile.
    QCoro::Task<> shareMeeting(QString meetingId);
    // Deletes the team (its owner) or leaves it (any other member), then asks to close the page. A team the
    // backend no longer has counts as deleted; any other refusal shows its message and the page stays.
    QCoro::Task<> leaveOrDelete();
    // Hands the join code to the share sheet; nothing without a code.
    QCoro::Task<> shareCode();
    // The shared meeting, read-only; at the task's segment when a focus {idx, task} is given.
    QCoro::Task<> openMeeting(QString meetingId, std::optional<Json> focusTask = std::nullopt);

signals:
    void changed();
    // The team is gone for the user: the page leaves.
    void closeRequested();

private:
    TeamDetailScreenHost& host_;
    std::shared_ptr<const AppLocalizations> l10n_;
    LoadOrder loads_;
};
