#pragma once

#include <QCoroTask>

class QWidget;

// The sheet that explains how to add the record widget, shown once per installation.
class WidgetPromo final
{
public:
    WidgetPromo() = delete;

    // Shows the sheet over the screen when the user has at least two meetings and it was never shown; completes
    // when it is closed (at once when it is not shown).
    static QCoro::Task<> maybeShow(QWidget* screen, int count);
};
