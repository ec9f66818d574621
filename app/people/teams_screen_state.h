#pragma once

#include "app/common/load_order.h"
#include "platform/json.h"

#include <QCoroTask>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class AppLocalizations;

// What the teams list asks of the page that shows it.
class TeamsScreenHost
{
public:
    // Shows a message in the window the action began in, also after the user has left the screen.
    using Messenger = std::function<void(const QString& text)>;

    virtual ~TeamsScreenHost() = default;

    // The team's page over the list; ends when it closes.
    virtual QCoro::Task<> openTeam(QString teamId) = 0;
    // Where the messages of an action starting now go.
    virtual Messenger messenger() = 0;
};

// The user's teams: the list, a new team, joining one by its code. The page (TeamsScreen) draws it, follows
// changed() and supplies the host; see app/common/screen_factory.h.
class TeamsScreenState final : public QObject
{
    Q_OBJECT
public:
    // The host outlives the state (the page is both, or owns the state).
    TeamsScreenState(TeamsScreenHost& host, std::shared_ptr<const AppLocalizations> l10n, QObject* parent = nullptr);

    // None until the first successful load.
    std::optional<std::vector<Json>> teams;
    // `teamsCouldNotLoadPull` after a failed load; none after a successful one.
    std::optional<QString> error;
    const AppLocalizations& l10n() const { return *l10n_; }

    // Loads the list. Only the latest load counts: one that a later load has overtaken drops its answer.
    QCoro::Task<> load();
    // Creates a team of that name (nothing for an empty one), reloads the list and opens the new team's page.
    QCoro::Task<> create(QString name);
    // Joins the team of that code, sent trimmed as typed (nothing for an empty one), reloads the list and opens
    // the team's page.
    QCoro::Task<> join(QString code);
    // The team's page; the list reloads when it closes.
    QCoro::Task<> open(QString teamId);

signals:
    void changed();

private:
    TeamsScreenHost& host_;
    std::shared_ptr<const AppLocalizations> l10n_;
    LoadOrder loads_;
};
