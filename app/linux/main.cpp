#include "app/linux/background_runner.h"
#include "app/linux/paint_marker.h"

#include "platform/app_end.h"
#include "platform/async.h"
#include "platform/waiting_threads.h"
#include "platform/frame_in_flight.h"
#include "platform/link_intake.h"
#include "platform/local_notifications.h"
#include "platform/media_backend.h"
#include "platform/media_player.h"
#include "platform/process_end.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDebug>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QLibrary>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstring>
#include <future>

namespace {

// App sits beside the program in the build tree, and in lib/tessaline when installed. Asked before the
// application object exists: the program's folder comes from the kernel's link to it, as Qt finds it too.
QString appLibraryPath()
{
    const QDir here(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath());
    for (const QString& candidate : {here.filePath(QStringLiteral("libtessaline_app.so")),
                                     here.filePath(QStringLiteral(TESSALINE_APP_DIR "/libtessaline_app.so"))}) {
        if (QFileInfo::exists(candidate))
            return QFileInfo(candidate).canonicalFilePath();
    }
    return QStringLiteral("libtessaline_app.so");
}

// The remote control that end-to-end tests drive the program with. It is built only into the build tree and
// loaded only when TESSALINE_AUTOMATION names the socket it should listen on.
void startAutomationWhenAsked()
{
    const QByteArray socket = qgetenv("TESSALINE_AUTOMATION");
    if (socket.isEmpty())
        return;
    QLibrary library(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("libtessaline_automation.so")));
    using Start = bool (*)(const char*);
    auto start = reinterpret_cast<Start>(library.resolve("tessaline_automation_start"));
    if (!start || !start(socket.constData()))
        qWarning().noquote() << "[Tessaline] automation was asked for but cannot start:" << library.errorString();
}

// The first page that plays a recording would load the media backend's plug-in (some 160 libraries) on the
// window's thread, which held the window for seconds on a busy machine: it is loaded on a worker thread once the
// window has shown its first frame. The window's next paints wait, without holding its thread, until the X server
// has taken that frame.
class WarmUpAfterFirstFrame final : public QObject
{
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Paint || !watched->isWidgetType() || started_)
            return false;
        started_ = true;
        // The next turn comes after the paint and its flush.
        QPointer<QWidget> window = static_cast<QWidget*>(watched)->window();
        QTimer::singleShot(0, this, [this, window] {
            if (window)
                frame_in_flight::holdPaints(window);
            media_backend::warmUp({});
            qApp->removeEventFilter(this);
            deleteLater();
        });
        return false;
    }

private:
    bool started_ = false;
};

// The program from its arguments to its window's end; everything it made is gone when it returns.
int run(int argc, char** argv)
{
    // Answered before anything needs a display.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("Tessaline %s\n", TESSALINE_VERSION);
            return 0;
        }
    }

    // Before any thread starts: the choice is made through the environment.
    media_backend::choose();

    const QString appLibrary = appLibraryPath();
    // The single instance's lock, and the look at whether another instance listens, wait on the disk and the
    // socket: a thread of their own takes them while the application object is made.
    const QString linkServer = LinkIntake::defaultServerName();
    std::future<LinkIntake::Prospect> prospect =
        std::async(std::launch::async, [linkServer] { return LinkIntake::prospect(linkServer); });

    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Tessaline"));
    QApplication::setApplicationName(QStringLiteral("Tessaline"));
    QApplication::setApplicationVersion(QStringLiteral(TESSALINE_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("tessaline"));

    const QStringList arguments = QCoreApplication::arguments().mid(1);
    // A later start hands its links and files to the running instance and ends before it opens a window.
    auto links = std::make_unique<LinkIntake>(linkServer);
    const LinkIntake::Arguments start = LinkIntake::parseArguments(arguments, QDir::currentPath());
    if (links->claim(start, prospect.get()) == LinkIntake::Role::Forwarded)
        return 0;

    // Qt's accessibility bridge connects to the session bus while the first widgets are made, and where no bus
    // runs, libdbus first starts one (dbus-launch), which takes a tenth of a second. Connecting on a worker thread
    // from here lets that happen while the window is made, so the first frame does not wait for it.
    waitingThreads().start([] { QDBusConnection::sessionBus(); });
    // The first text the window measures reads fontconfig's configuration and the list of every installed font,
    // which the window's thread would otherwise do in the middle of the home's build, and asks fontconfig for the
    // fonts that stand in for characters the font lacks. Qt's font database, with its list of those stand-ins for
    // each family, is shared by all threads, so measuring a text here takes all three off its way. (Read beside
    // the application object's making instead, fontconfig's configuration and App's loading held that up longer
    // than they saved: both share the loader, the address space's lock and the processors with it.)
    if (!start.background) {
        QThreadPool::globalInstance()->start([font = QApplication::font()] {
            QFontDatabase::families();
            QFontMetrics(font).horizontalAdvance(QStringLiteral("Tessaline 0"));
        });
    }

    paint_marker::installWhenAsked();
    qApp->installEventFilter(new WarmUpAfterFirstFrame(qApp));
    startAutomationWhenAsked();

    // The schedule of reminders keeps the program running without its window, and has the desktop start it
    // with the session, while anything is scheduled.
    LocalNotifications::setBackgroundRunning(true);
    int code = 1;
    {
        BackgroundRunner runner(std::move(links), appLibrary);
        if (start.background)
            runner.startInBackground();
        else if (!runner.openWindow())
            return 1;
        code = app.exec();
    }
    // The window and its pages are gone: what outlived them ends, and the players they let go are paused, before
    // the application object goes.
    app_end::run();
    media_player::finish(media_player::kFinishLimit);
    return code;
}

} // namespace

int main(int argc, char** argv)
{
    process_end::now(run(argc, argv));
}
