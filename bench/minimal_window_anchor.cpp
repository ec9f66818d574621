// The anchor of the start benchmarks: the least a Qt Widgets program does to show a window with a label. Prints
// the same first-paint line as the program (see app/linux/paint_marker.h) once the label's first paint has
// reached the window.
#include <QApplication>
#include <QLabel>
#include <QTimer>

#include <cstdio>
#include <sys/resource.h>

namespace {

class FirstPaint final : public QLabel
{
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QLabel::paintEvent(event);
        if (done_)
            return;
        done_ = true;
        // The window is flushed after this paint; the next turn of the event loop comes after both.
        QTimer::singleShot(0, [] {
            // The processor time until now, all threads and this one, as the program prints it.
            rusage all{};
            rusage window{};
            getrusage(RUSAGE_SELF, &all);
            getrusage(RUSAGE_THREAD, &window);
            const auto ms = [](const rusage& r) {
                return double(r.ru_utime.tv_sec + r.ru_stime.tv_sec) * 1e3 + double(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e3;
            };
            std::printf("start-cpu ms=%.1f ui_ms=%.1f\n", ms(all), ms(window));
            std::printf("first-list-paint rows=1\n");
            std::fflush(stdout);
        });
    }

private:
    bool done_ = false;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    FirstPaint label(QStringLiteral("Weekly product sync"));
    label.resize(460, 900);
    label.show();
    return app.exec();
}
