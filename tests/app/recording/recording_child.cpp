// A process that records a meeting through the recording screen and the real capture plug-in until it is
// killed: the app as it runs, cut off in the middle of a recording. It tells its parent the first segment's
// path once the recording runs.
//   recording_child DOCUMENTS_FOLDER PREFERENCES.ini
#include "app/backend/api.h"
#include "app/packages/aurivox/linux/aurivox_plugin.h"
#include "app/recording/recording_screen.h"
#include "engine/engine.h"
#include "platform/folders.h"
#include "platform/preferences.h"
#include "support/screen_window.h"
#include "toolkit/layers.h"

#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: recording_child DOCUMENTS_FOLDER PREFERENCES.ini\n");
        return 2;
    }
    folders::setDocumentsOverride(QString::fromLocal8Bit(argv[1]));
    Preferences::setInstance(std::make_shared<SettingsPreferences>(QString::fromLocal8Bit(argv[2])));
    // No backend answers here: templates and teams simply stay hidden.
    Api::setInstance(std::make_shared<Api>(QStringLiteral("http://127.0.0.1:9")));
    AurivoxPlugin::registerWith(Engine::instance().pluginRegistry().registrarFor(QStringLiteral("AurivoxPlugin")));

    screentest::ScreenWindow window(new toolkit::Page);
    // Should the computer's audio be missing, the question is answered with its main button, "Record anyway".
    QObject::connect(window.layers(), &toolkit::LayerManager::layerOpened, window.window.get(), [](toolkit::Layer* layer) {
        QTimer::singleShot(0, layer, [layer] {
            const QList<QPushButton*> buttons = layer->findChildren<QPushButton*>();
            if (!buttons.isEmpty())
                buttons.last()->click();
        });
    });
    auto* screen = new RecordingScreen();
    QObject::connect(screen, &RecordingScreen::recordingStarted, screen, [screen] {
        std::printf("recording %s\n", screen->currentPath().value_or(QString()).toLocal8Bit().constData());
        std::fflush(stdout);
    });
    auto closed = window.nav->push(screen);
    return app.exec();
}
