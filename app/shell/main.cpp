#include "app/shell/tessaline_app.h"

#include "app/backend/account_preferences.h"

#include "engine/engine_view.h"
#include "platform/async.h"

// App's entry routine: the engine calls it once, after the host has registered the plug-ins.
extern "C" Q_DECL_EXPORT void tessaline_app_main(EngineView* view)
{
    // Before anything reads a preference: an account's own choices are kept in its folder.
    AccountPreferences::install();
    auto* app = new TessalineApp(view);
    detach(app->start());
}
