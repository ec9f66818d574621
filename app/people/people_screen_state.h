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
class QTimer;

// What the people list asks of the page that shows it. Each call ends when what it opened has closed.
class PeopleScreenHost
{
public:
    virtual ~PeopleScreenHost() = default;

    // The person's page over the list.
    virtual QCoro::Task<> openPerson(QString personId, std::optional<QString> name) = 0;
    // The person's actions (name, e-mail); `saved` runs after each change the backend took. The map takes what
    // the actions changed.
    virtual QCoro::Task<> personActions(std::shared_ptr<Json> person, std::function<QCoro::Task<>()> saved) = 0;
};

// The people the user's meetings name, searched as the user types. The page (PeopleScreen) draws it, follows
// changed() and supplies the host; see app/common/screen_factory.h.
class PeopleScreenState final : public QObject
{
    Q_OBJECT
public:
    // The host outlives the state (the page is both, or owns the state).
    PeopleScreenState(PeopleScreenHost& host, std::shared_ptr<const AppLocalizations> l10n, QObject* parent = nullptr);

    // None until the first search answers, then the people of the latest search that answered.
    std::optional<std::vector<Json>> people;
    // `peopleCouldNotLoadPull` after a failed search; none after a successful one.
    std::optional<QString> error;
    const AppLocalizations& l10n() const { return *l10n_; }

    // Searches for the text, trimmed. Only the answer to the latest search counts: an older one that arrives
    // later is dropped, so the list always belongs to what the field reads.
    QCoro::Task<> search(QString text);
    // A change of the field: one search of this text once the typing has paused (intervals().peopleSearchDebounce),
    // unless the text changes again before.
    void queued(const QString& text);
    // The person's page; searches again when it closes.
    QCoro::Task<> openPerson(Json person);
    // The person's actions (name, e-mail); searches again after a saved change, so a combined person is gone.
    QCoro::Task<> editPerson(Json person);

signals:
    void changed();

private:
    PeopleScreenHost& host_;
    std::shared_ptr<const AppLocalizations> l10n_;
    QTimer* debounce_;
    QString pending_;
    // An answer counts only when it belongs to the last search sent.
    LoadOrder searches_;
};
