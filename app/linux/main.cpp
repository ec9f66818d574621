#include "engine/engine_view.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMainWindow>
#include <QScreen>

namespace {

// App sits beside the host in the build tree and in lib/tessaline when installed.
QString appLibraryPath()
{
    const QDir here(QCoreApplication::applicationDirPath());
    for (const QString& candidate : {here.filePath(QStringLiteral("libtessaline_app.so")),
                                     here.filePath(QStringLiteral("../lib/tessaline/libtessaline_app.so"))}) {
        if (QFileInfo::exists(candidate))
            return QFileInfo(candidate).canonicalFilePath();
    }
    return QStringLiteral("libtessaline_app.so");
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Tessaline"));
    QApplication::setApplicationName(QStringLiteral("Tessaline"));
    QApplication::setQuitOnLastWindowClosed(true);

    QMainWindow window;
    auto* view = new EngineView(&window);
    window.setCentralWidget(view);
    window.resize(460, 900);
    window.setMinimumSize(380, 600);
    if (const QScreen* screen = window.screen())
        window.move(screen->availableGeometry().center() - window.rect().center());
    window.show();

    if (!view->loadApp(appLibraryPath()))
        return 1;
    return app.exec();
}
