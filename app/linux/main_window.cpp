#include "app/linux/main_window.h"

#include "app/linux/host_plugins.h"

#include "engine/engine_view.h"
#include "platform/link_intake.h"

#include <QGuiApplication>
#include <QScreen>

MainWindow::MainWindow(std::unique_ptr<LinkIntake> links, QWidget* parent)
    : QMainWindow(parent), view_(new EngineView)
{
    const QPoint origin = geometry().topLeft();
    setCentralWidget(view_);
    // The window has nothing but its content, so its size is the content's size.
    setGeometry(QRect(origin, kInitialSize));
    setMinimumSize(kMinimumContentSize);

    if (const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        QRect frame(QPoint(0, 0), kInitialSize);
        frame.moveCenter(area.center());
        // On a screen lower than the window, its top (and title bar) stays on the screen.
        frame.moveTop(std::max(frame.top(), area.top()));
        frame.moveLeft(std::max(frame.left(), area.left()));
        move(frame.topLeft());
    }

    host_plugins::registerGeneratedPlugins(view_->pluginRegistry(), std::move(links));
}

MainWindow::~MainWindow() = default;

bool MainWindow::loadApp(const QString& libraryPath)
{
    return view_->loadApp(libraryPath);
}
