#include "app/home/home_router.h"

#include "app/backend/api.h"
#include "app/backend/meeting_record.h"
#include "app/home/home_host.h"
#include "app/common/screen_factory.h"
#include "app/reminders/notifier.h"
#include "platform/async.h"
#include "platform/quick_actions.h"
#include "toolkit/navigator.h"

#include "app/l10n/gen/app_localizations.h"

#include <QPointer>

#include <cmath>

namespace {

// The message of a failure as the user would read it: the ready-to-show text of a failed backend call.
QString messageOf(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const ApiException& e) {
        return e.message;
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return {};
}

} // namespace

HomeRouter::HomeRouter(HomeHost& host, QObject* parent) : QObject(parent), host_(host) {}

bool HomeRouter::homeShown() const
{
    return host_.homeShown();
}

void HomeRouter::closeAboveHome()
{
    if (homeShown())
        host_.screen().closeAboveHome();
}

void HomeRouter::routePush(const RouteRequest& request)
{
    if (!homeShown())
        return;
    if (!request.campaign.isEmpty())
        Api::instance().campaignTap(request.campaign);
    const routes::Target target = routes::targetOf(request);
    toolkit::Page* page = nullptr;
    switch (target.kind) {
    case routes::Target::Kind::none:
        return;
    case routes::Target::Kind::record:
        detach(record(false));
        return;
    case routes::Target::Kind::meeting:
        page = screens().detail(target.meetingId);
        break;
    case routes::Target::Kind::tasks:
        page = screens().tasks();
        break;
    case routes::Target::Kind::self:
        page = screens().self();
        break;
    }
    detach(pushThenReload(page));
}

QCoro::Task<> HomeRouter::pushThenReload(toolkit::Page* page)
{
    QPointer self(this);
    if (!page || !homeShown()) {
        delete page;
        co_return;
    }
    co_await host_.screen().push(page);
    if (!self || !homeShown())
        co_return;
    detach(host_.silentLoad());
}

QCoro::Task<> HomeRouter::record(bool selfNote)
{
    QPointer self(this);
    if (!homeShown() || host_.recordingActive())
        co_return;
    RecordingScreenArgs args;
    args.selfNote = selfNote;
    toolkit::Page* recording = screens().recording(args);
    const QVariant result = co_await host_.screen().push(recording);
    if (!self || !homeShown() || !result.isValid())
        co_return;
    detach(host_.silentLoad());
}

QCoro::Task<> HomeRouter::onLink(QString link)
{
    const routes::Link read = routes::parseLink(link);
    switch (read.kind) {
    case routes::Link::Kind::ignored:
        co_return;
    case routes::Link::Kind::record: {
        QPointer self(this);
        if (!homeShown() || host_.recordingActive())
            co_return;
        closeAboveHome();
        RecordingScreenArgs args;
        args.selfNote = read.selfNote;
        toolkit::Page* recording = screens().recording(args);
        co_await host_.screen().push(recording);
        if (!self || !homeShown())
            co_return;
        detach(host_.silentLoad());
        co_return;
    }
    case routes::Link::Kind::share:
        if (!homeShown())
            co_return;
        co_await openSharedMeeting(read.shareToken);
        co_return;
    }
}

QCoro::Task<> HomeRouter::openSharedMeeting(QString token)
{
    QPointer self(this);
    std::exception_ptr failure;
    try {
        Api& api = Api::instance();
        co_await api.init();
        const Json preview = co_await api.getSharePreview(token);
        if (!self || !homeShown())
            co_return;
        const auto l10n = host_.l10n();

        QString body = QStringLiteral("\"") + meeting_record::text(preview, "title") + QStringLiteral("\"");
        if (const auto seconds = meeting_record::optNumber(preview, "duration_sec"))
            body += QStringLiteral(" · ") + l10n->minutesShort(meeting_record::nearestInt(std::ceil(*seconds / 60.0)));
        const QString title = l10n->addMeetingTitle(), question = l10n->addMeetingBody(body);
        const QString dismiss = l10n->notNow(), accept = l10n->addMeetingButton();
        const bool add = co_await host_.screen().confirm(title, question, dismiss, accept);
        if (!self || !add)
            co_return;

        const QString id = co_await api.importShare(token);
        if (!self)
            co_return;
        co_await host_.silentLoad();
        if (!self || !homeShown())
            co_return;
        // On top of whatever is open; the link is done once the detail is shown, not when it closes.
        host_.showOnTop(screens().detail(id));
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !homeShown())
        co_return;
    const auto l10n = host_.l10n();
    const QString text = messageOf(failure).contains(QStringLiteral("your own")) ? l10n->thatIsYourOwnMeeting()
                                                                                  : l10n->sharedMeetingUnavailable();
    host_.showMessage(text);
}

QCoro::Task<> HomeRouter::drainQueuedLinks(QStringList links)
{
    QPointer self(this);
    for (const QString& link : links) {
        co_await onLink(link);
        if (!self)
            co_return;
    }
}

QCoro::Task<> HomeRouter::routeLaunchPayload()
{
    QPointer self(this);
    const std::optional<QString> payload = co_await Notifier::launchPayload();
    if (!self || !payload || payload->isEmpty() || !homeShown())
        co_return;
    routePush(RouteRequest::forRoute(*payload));
}

void HomeRouter::onNotificationTap(const QString& payload)
{
    if (!payload.isEmpty() && homeShown())
        routePush(RouteRequest::forRoute(payload));
}

void HomeRouter::initQuickActions()
{
    QPointer self(this);
    QuickActions& actions = QuickActions::instance();
    // A desktop without quick actions fails either step: nothing to say, nothing changes.
    try {
        actions.initialize([self](const QString& type) {
            if (self)
                self->onQuickAction(type);
        });
    } catch (...) {
    }
    try {
        const auto l10n = host_.l10n();
        actions.setShortcutItems({{QString::fromLatin1(routes::kQuickActionRecordMeeting), l10n->recordMeeting()},
                                  {QString::fromLatin1(routes::kQuickActionTalkToSelf), l10n->talkToSelf()}});
    } catch (...) {
    }
}

void HomeRouter::onQuickAction(const QString& type)
{
    if (!homeShown())
        return;
    if (const auto selfNote = routes::quickActionSelfNote(type))
        detach(record(*selfNote));
}
