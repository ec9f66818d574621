#include "app/home/routes.h"

#include "app/backend/api.h"
#include "app/backend/meeting_record.h"

#include <QUrl>
#include <QUrlQuery>

RouteRequest RouteRequest::fromJson(const Json& map)
{
    using meeting_record::text;
    return {text(map, "route"), text(map, "meeting_id"), text(map, "campaign")};
}

RouteRequest RouteRequest::forRoute(const QString& route)
{
    return {route, {}, {}};
}

namespace routes {

Target targetOf(const RouteRequest& request)
{
    if (request.route == QLatin1String("record"))
        return {Target::Kind::record, {}};
    if (!request.meetingId.isEmpty())
        return {Target::Kind::meeting, request.meetingId};
    if (request.route == QLatin1String("tasks"))
        return {Target::Kind::tasks, {}};
    if (request.route == QLatin1String("self"))
        return {Target::Kind::self, {}};
    return {};
}

Link parseLink(const QString& link)
{
    const QUrl url(link, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("tessaline"))
        return {};
    const QString host = url.host();
    if (host == QLatin1String("record")) {
        const QString mode = QUrlQuery(url).queryItemValue(QStringLiteral("mode"), QUrl::FullyDecoded);
        return {Link::Kind::record, mode == QLatin1String("self"), {}};
    }
    if (host == QLatin1String("share")) {
        // The first segment of the path, as the link spells it, then decoded.
        QString encoded = url.path(QUrl::FullyEncoded);
        if (encoded.startsWith(QLatin1Char('/')))
            encoded.remove(0, 1);
        const QString first = QUrl::fromPercentEncoding(encoded.section(QLatin1Char('/'), 0, 0).toUtf8());
        if (!api::validShareToken(first))
            return {};
        return {Link::Kind::share, false, first};
    }
    return {};
}

std::optional<bool> quickActionSelfNote(const QString& type)
{
    if (type == QLatin1String(kQuickActionRecordMeeting))
        return false;
    if (type == QLatin1String(kQuickActionTalkToSelf))
        return true;
    return std::nullopt;
}

} // namespace routes
