#include "app/people/person_screen_state.h"

#include "app/backend/api.h"
#include "app/backend/meeting_record.h"
#include "app/l10n/gen/app_localizations.h"
#include "app/common/date_format.h"

#include <QPointer>

#include <cmath>
#include <limits>

namespace mr = meeting_record;

namespace person_screen {

QString personMetLine(qint64 count, const AppLocalizations& l10n)
{
    if (count == 0)
        return l10n.notMetYet();
    if (count == 1)
        return l10n.metOnce();
    return l10n.metNTimes(mr::nearestInt(double(count)));
}

std::optional<QString> personTimeTogether(const std::vector<Json>& meetings, const AppLocalizations& l10n)
{
    qint64 total = 0;
    for (const Json& meeting : meetings) {
        // The backend's lengths may add up beyond any count of seconds: the sum stops at the nearest one.
        const qint64 seconds = mr::wholeNumber(meeting, "duration_sec").value_or(0);
        if (__builtin_add_overflow(total, seconds, &total))
            total = seconds > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    }
    if (total <= 0)
        return std::nullopt;
    const qint64 hours = total / 3600;
    const qint64 minutes = total % 3600 / 60;
    const QString text = hours == 0 ? QStringLiteral("%1 m").arg(minutes)
                                    : QStringLiteral("%1 h %2 m").arg(hours).arg(minutes);
    return l10n.timeTogether(text);
}

QString personMeetingLine(const Json& meeting, const AppLocalizations& l10n)
{
    QStringList parts;
    if (const std::optional<QDateTime> started = mr::time(meeting, "started_at"))
        parts << date_format::format(*started, QStringLiteral("EEE d MMM, h:mm a"), l10n.localeTag);
    if (const std::optional<double> seconds = mr::optNumber(meeting, "duration_sec"))
        parts << l10n.minutesShort(mr::nearestInt(std::ceil(*seconds / 60.0)));
    return parts.join(QStringLiteral("  ·  "));
}

QString personTaskLine(const Json& task, const AppLocalizations& l10n)
{
    QStringList parts;
    if (const QString due = mr::string(task, "due").value_or(QString()); !due.isEmpty())
        parts << l10n.dueWithText(due);
    if (const QString title = mr::string(task, "meeting_title").value_or(QString()); !title.isEmpty())
        parts << title;
    return parts.join(QStringLiteral(" — "));
}

} // namespace person_screen

namespace {

std::vector<Json> listOf(const Json& overview, std::string_view key)
{
    const Json& list = mr::list(overview, key);
    return {list.begin(), list.end()};
}

} // namespace

PersonScreenState::PersonScreenState(PersonScreenHost& host, QString personId, std::optional<QString> name,
                                     std::shared_ptr<const AppLocalizations> l10n, QObject* parent)
    : QObject(parent), personId(std::move(personId)), openedName(std::move(name)), host_(host), l10n_(std::move(l10n))
{
}

QString PersonScreenState::title() const
{
    if (person)
        if (const std::optional<QString> name = mr::string(*person, "name"); name && !name->isEmpty())
            return *name;
    if (openedName && !openedName->isEmpty())
        return *openedName;
    return l10n_->personFallback();
}

QCoro::Task<> PersonScreenState::load()
{
    QPointer self(this);
    const quint64 ticket = loads_.ask();
    std::optional<Json> overview;
    std::optional<QString> failure;
    try {
        overview = co_await Api::instance().getPersonOverview(personId);
    } catch (const ApiException& e) {
        // The backend's own message, already in the user's language.
        failure = e.message;
    } catch (...) {
        failure = l10n_->couldNotLoadPersonPull();
    }
    // An overview older than the one shown may be of a person combined away since.
    if (!self || !loads_.mayShow(ticket))
        co_return;
    if (overview) {
        loads_.shown(ticket);
        // An overview without its person keeps the one shown before, so the header does not go blank.
        if (const Json& p = mr::map(*overview, "person"); !p.empty())
            person = p;
        meetings = listOf(*overview, "meetings");
        openTasks = listOf(*overview, "open_tasks");
        doneTasks = listOf(*overview, "done_tasks");
        loaded = true;
        error.reset();
    } else {
        error = failure;
    }
    emit changed();
}

QCoro::Task<> PersonScreenState::openMeeting(QString meetingId)
{
    QPointer self(this);
    if (meetingId.isEmpty())
        co_return;
    QCoro::Task<> opening = host_.openMeeting(meetingId);
    co_await std::move(opening);
    if (self)
        co_await self->load();
}

QCoro::Task<> PersonScreenState::editPerson()
{
    QPointer self(this);
    if (!person)
        co_return;
    auto shown = std::make_shared<Json>(*person);
    auto saved = [self, shown]() -> QCoro::Task<> {
        if (!self)
            co_return;
        // Combined into another person, this one is gone: the page goes on with the one who kept the name.
        if (const QString id = mr::text(*shown, "id"); !id.isEmpty())
            self->personId = id;
        co_await self->load();
    };
    QCoro::Task<> asking = host_.personActions(shown, saved);
    co_await std::move(asking);
}
