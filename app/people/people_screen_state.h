#pragma once

#include "platform/json.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>
#include <vector>

class AppLocalizations;
class QTimer;
class QWidget;

// The people the user's meetings name, searched as the user types. The page (PeopleScreen) draws it and follows
// changed(); see app/common/screen_factory.h. It lives as long as its page and is the page's child.
class PeopleScreenState final : public QObject
{
    Q_OBJECT
public:
    PeopleScreenState(QWidget* page, std::shared_ptr<const AppLocalizations> l10n);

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
    QPointer<QWidget> page_;
    std::shared_ptr<const AppLocalizations> l10n_;
    QTimer* debounce_;
    QString pending_;
    // Counts the searches sent; an answer counts only when it belongs to the last one.
    quint64 ticket_ = 0;
};
