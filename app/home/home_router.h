#pragma once

#include "app/home/routes.h"

#include <QCoroTask>
#include <QObject>
#include <QStringList>

class HomeHost;

namespace toolkit {
class Page;
}

// Turns what asks the home screen for a screen into that screen: route requests (tip cards, notifications),
// deep links, and the quick actions of the application's icon. Owned by the home screen; every step that
// follows a wait first checks that the router and the home screen are still there.
//
// A recording screen is never opened over another one: while a recording screen is open, routes and links
// that would open one do nothing (closing the screens above home would close it while it records).
class HomeRouter final : public QObject
{
    Q_OBJECT
public:
    explicit HomeRouter(HomeHost& host, QObject* parent = nullptr);

    // Opens the screen of a route request over whatever is shown; reports its campaign. Nothing while the home
    // screen is not shown. A screen opened this way reloads home silently when it closes.
    void routePush(const RouteRequest& request);
    void routePush(const Json& request) { routePush(RouteRequest::fromJson(request)); }

    // Opens the recording screen for a meeting, or for a note to self; completes when it has closed. Home
    // reloads silently when it closed with a result (a recording kept or not).
    QCoro::Task<> record(bool selfNote = false);

    // Handles one deep link; completes when its work is done (the recording screen has closed, or the shared
    // meeting's detail has been pushed, or the link was refused).
    QCoro::Task<> onLink(QString link);
    // Handles the links the root gate caught, one after another, each done before the next starts.
    QCoro::Task<> drainQueuedLinks(QStringList links);

    // Routes the payload of the notification that launched the app ("record", "home", "self").
    QCoro::Task<> routeLaunchPayload();
    // Routes the payload of a notification the user clicked while the app runs.
    void onNotificationTap(const QString& payload);

    // Registers the quick-action handler and the two items with their titles in home's language; a desktop
    // without quick actions fails both without effect.
    void initQuickActions();
    // What the quick-action handler does with the type of a chosen item.
    void onQuickAction(const QString& type);

    // Closes every screen above home.
    void closeAboveHome();

private:
    bool homeShown() const;
    // Pushes a page over whatever is shown; when it closes, home reloads silently.
    QCoro::Task<> pushThenReload(toolkit::Page* page);
    QCoro::Task<> openSharedMeeting(QString token);

    HomeHost& host_;
};
