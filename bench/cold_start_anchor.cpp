// The anchor of cold_start_bench: the least a Qt Widgets program does to show something, a window with a label.
// It prints "first-paint" once the label's first paint has reached the window, as the real program prints its
// marker after the first paint of the home list.
#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QTimer>

#include <cstdio>

namespace {

class FirstPaint final : public QObject
{
public:
    explicit FirstPaint(QObject* watched) : watched_(watched) {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != watched_ || event->type() != QEvent::Paint || done_)
            return false;
        done_ = true;
        // The window is flushed in the same pass as the paint; the next turn of the event loop comes after both.
        QTimer::singleShot(0, this, [] {
            std::printf("first-paint\n");
            std::fflush(stdout);
        });
        return false;
    }

private:
    QObject* watched_;
    bool done_ = false;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QLabel label(QStringLiteral("Meetings"));
    label.resize(460, 900);
    FirstPaint marker(&label);
    label.installEventFilter(&marker);
    label.show();
    return app.exec();
}
