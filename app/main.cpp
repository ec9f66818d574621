#include "app_main.h"

#include "engine/engine_view.h"

#include <QLabel>

// App's entry routine: the engine calls it once, after the host has registered the plug-ins.
extern "C" Q_DECL_EXPORT void tessaline_app_main(EngineView* view)
{
    app_main::startTimezoneRead();
    app_main::installToolkitErrorHook();
    app_main::installUncaughtErrorHook();
    auto* label = new QLabel(QStringLiteral("Tessaline"));
    label->setAlignment(Qt::AlignCenter);
    view->setRoot(label);
}
