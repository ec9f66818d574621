// Typing in the minutes editor: a key pressed in a key point of minutes with 150 key points (and decisions and
// action items), timed from the key until the window has painted the field with its new text. The anchor, in
// the same run, is a plain text field holding the same text in a window of the same size. Each repetition
// types 61 keys and reports their median; the ratio of the medians is printed at the end.
//
// Offscreen by default; under an X server with QT_QPA_PLATFORM=xcb for the real window system.
#include "anchor_ratio.h"
#include "app/minutes/edit_minutes_screen.h"
#include "platform/preferences.h"
#include "platform/secure_store.h"
#include "toolkit/navigator.h"
#include "toolkit/theme.h"
#include "toolkit/timings.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollArea>
#include <QTest>
#include <QTextEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

constexpr int kKeyPoints = 150;
constexpr int kKeys = 61;

Json minutes()
{
    Json keyPoints = Json::array(), decisions = Json::array(), actions = Json::array();
    for (int i = 0; i < kKeyPoints; ++i)
        keyPoints.push_back("Budget for the next quarter looks tight, so the hiring plan is revisited in May (" +
                            std::to_string(i) + ")");
    for (int i = 0; i < 20; ++i) {
        decisions.push_back("Ship the release after QA signs off (" + std::to_string(i) + ")");
        actions.push_back({{"task", "Follow up on item " + std::to_string(i) + " with the legal team"},
                           {"owner", "Maria"},
                           {"due", "next Friday"}});
    }
    return {{"summary", "The team reviewed the release plan, the budget and customer feedback."},
            {"key_points", keyPoints},
            {"decisions", decisions},
            {"action_items", actions}};
}

// Notes a paint of one widget.
class PaintWatch final : public QObject
{
public:
    explicit PaintWatch(QObject* target) : target_(target) { target->installEventFilter(this); }
    bool painted = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == target_ && event->type() == QEvent::Paint)
            painted = true;
        return false;
    }

private:
    QObject* target_;
};

// Types into the field and returns the median time from a key to its paint, in seconds.
double typeAndTime(QTextEdit* field)
{
    field->setFocus();
    field->moveCursor(QTextCursor::End);
    QCoreApplication::processEvents();
    PaintWatch watch(field->viewport());
    std::vector<double> times;
    for (int i = 0; i < kKeys; ++i) {
        watch.painted = false;
        QElapsedTimer timer;
        timer.start();
        QTest::keyClick(field, char('a' + i % 26));
        while (!watch.painted && timer.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (!watch.painted)
            return -1;
        times.push_back(double(timer.nsecsElapsed()) / 1e9);
    }
    std::nth_element(times.begin(), times.begin() + kKeys / 2, times.end());
    return times[kKeys / 2];
}

void timeKeys(benchmark::State& state, QTextEdit* field)
{
    for (auto _ : state) {
        const double seconds = typeAndTime(field);
        if (seconds < 0) {
            state.SkipWithError("the field was not painted after a key");
            break;
        }
        state.SetIterationTime(seconds);
    }
}

void BM_MinutesEditorKeyToPaint(benchmark::State& state)
{
    toolkit::timings().animate = false;
    QWidget window;
    window.resize(460, 900);
    auto* layout = new QVBoxLayout(&window);
    auto* nav = new toolkit::Navigator(&window);
    layout->addWidget(nav);
    auto* editor = new EditMinutesScreen(QStringLiteral("m1"), minutes());
    auto shown = nav->push(editor);
    window.show();
    QCoreApplication::processEvents();

    // The third key point, on screen at the start.
    auto* field = editor->findChild<QTextEdit*>(QStringLiteral("keyPoint:2"));
    if (!field) {
        state.SkipWithError("no key point field");
        return;
    }

    timeKeys(state, field);
}
BENCHMARK(BM_MinutesEditorKeyToPaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(7)->ReportAggregatesOnly(true);

// Anchor: a plain text field in a window of the same size.
void BM_PlainTextEditKeyToPaint(benchmark::State& state)
{
    QWidget window;
    window.resize(460, 900);
    auto* layout = new QVBoxLayout(&window);
    auto* field = new QTextEdit;
    field->setAcceptRichText(false);
    field->setPlainText(QStringLiteral("Budget for the next quarter looks tight, so the hiring plan is revisited in May (2)"));
    layout->addWidget(field);
    window.show();
    QCoreApplication::processEvents();
    timeKeys(state, field);
}
BENCHMARK(BM_PlainTextEditKeyToPaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(7)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Preferences::setInstance(std::make_shared<MemoryPreferences>());
    SecureStore::setInstance(std::make_shared<MemorySecureStore>());
    toolkit::Theme(QColor::fromRgb(toolkit::Theme::kSeed), false).apply(app);
    bench::runWithRatios(argc, argv, {{"BM_MinutesEditorKeyToPaint", "BM_PlainTextEditKeyToPaint", 1.5}});
    Preferences::setInstance(nullptr);
    SecureStore::setInstance(nullptr);
    return 0;
}
