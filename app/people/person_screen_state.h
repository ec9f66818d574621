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

// What a person's page asks of the page that shows it. Each call ends when what it opened has closed.
class PersonScreenHost
{
public:
    virtual ~PersonScreenHost() = default;

    // The meeting's page over the person's.
    virtual QCoro::Task<> openMeeting(QString meetingId) = 0;
    // The person's actions (name, e-mail); `saved` runs after each change the backend took. The map takes what
    // the actions changed (after combining, the id of the person who kept the name).
    virtual QCoro::Task<> personActions(std::shared_ptr<Json> person, std::function<QCoro::Task<>()> saved) = 0;
};

// One person's page: how often and how long the user met them, their open and delivered tasks, and the meetings
// together. The page (PersonScreen) draws it, follows changed() and supplies the host; see app/common/screen_factory.h.
class PersonScreenState final : public QObject
{
    Q_OBJECT
public:
    // The host outlives the state (the page is both, or owns the state).
    PersonScreenState(PersonScreenHost& host, QString personId, std::optional<QString> name,
                      std::shared_ptr<const AppLocalizations> l10n, QObject* parent = nullptr);

    // The person shown: the opener's, or after combining them with another, the one who kept the name.
    QString personId;
    // The name the opener knew, the title until the overview arrives.
    const std::optional<QString> openedName;

    // None until loaded (and when an overview comes without one).
    std::optional<Json> person;
    std::vector<Json> meetings, openTasks, doneTasks;
    bool loaded = false;
    // The failure of the last load; none after a successful one.
    std::optional<QString> error;
    const AppLocalizations& l10n() const { return *l10n_; }

    // The person's name, else the opener's, else `personFallback`.
    QString title() const;

    QCoro::Task<> load();
    // The person's actions (name, e-mail); loads again after a saved change. Nothing before the person is known.
    QCoro::Task<> editPerson();
    // The meeting's page; loads again when it closes. An empty id opens nothing.
    QCoro::Task<> openMeeting(QString meetingId);

signals:
    void changed();

private:
    PersonScreenHost& host_;
    std::shared_ptr<const AppLocalizations> l10n_;
    LoadOrder loads_;
};

// The texts of the person's page, in the system's language unless a catalogue is passed.
namespace person_screen {

// "Not met yet", "Met once", "Met N times".
QString personMetLine(qint64 count, const AppLocalizations& l10n);
// "<h> h <m> m together" (or "<m> m together") over the meetings' `duration_sec`; none for a total of 0 or less.
std::optional<QString> personTimeTogether(const std::vector<Json>& meetings, const AppLocalizations& l10n);
// The start ("EEE d MMM, h:mm a" in local time) and the length in whole minutes rounded up, joined by "  ·  ".
QString personMeetingLine(const Json& meeting, const AppLocalizations& l10n);
// "due …" and the meeting's title, joined by " — ".
QString personTaskLine(const Json& task, const AppLocalizations& l10n);

} // namespace person_screen
