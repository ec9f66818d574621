#pragma once

#include <QCoroTask>
#include <QString>

class QWidget;

// The promotion of the app's home-screen widgets: the record widget once, when the user has at least two
// meetings, and the self-note widget whenever the personal notes space asks for it. A Linux desktop has no
// home-screen widget to add, so the sheet itself never shows here; the promotion still counts as shown, as it
// would be on a system that has one.
class WidgetPromo final
{
public:
    WidgetPromo() = delete;

    // True while a promotion sheet is open or about to open: a second promotion then returns at once.
    static bool showing;

    // The record-widget promotion, once per installation, for a user with at least two meetings.
    static QCoro::Task<> maybeShow(QWidget* screen, int count);
    // The self-note widget promotion, every time it is asked for (unless another promotion is open).
    static QCoro::Task<> showSelf(QWidget* screen);
    // The promotion sheet over the screen; completes when it closes. Completes at once on this desktop.
    static QCoro::Task<> sheet(QWidget* screen, QString body, QString icon, QString title);
};
