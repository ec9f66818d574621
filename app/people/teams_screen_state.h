#pragma once

#include "platform/json.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>
#include <vector>

class AppLocalizations;
class QWidget;

// The user's teams: the list, a new team, joining one by its code. The page (TeamsScreen) draws it and follows
// changed(); see app/common/screen_factory.h.
class TeamsScreenState final : public QObject
{
    Q_OBJECT
public:
    TeamsScreenState(QWidget* page, std::shared_ptr<const AppLocalizations> l10n);

    // None until the first successful load.
    std::optional<std::vector<Json>> teams;
    // `teamsCouldNotLoadPull` after a failed load; none after a successful one.
    std::optional<QString> error;
    const AppLocalizations& l10n() const { return *l10n_; }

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
    QPointer<QWidget> page_;
    std::shared_ptr<const AppLocalizations> l10n_;
};
