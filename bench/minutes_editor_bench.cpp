// Typing in the minutes editor: a key pressed in a key point of minutes with 150 key points (and decisions and
// action items), timed from the key until the window has painted the field with its new text. The anchor, in
// the same run, is a plain text field holding the same text in a window of the same size. Each repetition
// types 61 keys and reports their median; the ratio of the medians is printed at the end.
//
// BM_OpenLongMinutes opens the editor on minutes of 3,000 key points, from the page's making to the first paint of
// the first key point's field, and BM_AddToLongMinutes times a click on "add key point" there until the events it
// posted are done; both count the page's widgets. Their anchor is a plain text field holding the 3,000 key
// points as lines, made and painted, and a line added to it.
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
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

constexpr int kKeyPoints = 150;
constexpr int kLongKeyPoints = 3000;
constexpr int kKeys = 61;

Json minutes(int count = kKeyPoints)
{
    Json keyPoints = Json::array(), decisions = Json::array(), actions = Json::array();
    for (int i = 0; i < count; ++i)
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

// Delivers what a change posted: its layout requests and its paints.
void settle()
{
    for (int i = 0; i < 4; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

struct LongEditor
{
    QWidget window;
    toolkit::Navigator* nav = nullptr;
    EditMinutesScreen* editor = nullptr;
    QCoro::Task<QVariant> shown;
};

// Opens the editor on long minutes and answers the seconds to the first key point's paint, or -1.
double openLong(LongEditor& at, const Json& long_)
{
    QElapsedTimer timer;
    timer.start();
    at.window.resize(460, 900);
    auto* layout = new QVBoxLayout(&at.window);
    at.nav = new toolkit::Navigator(&at.window);
    layout->addWidget(at.nav);
    at.editor = new EditMinutesScreen(QStringLiteral("m1"), long_);
    at.shown = at.nav->push(at.editor);
    auto* first = at.editor->findChild<QTextEdit*>(QStringLiteral("keyPoint:0"));
    if (!first)
        return -1;
    PaintWatch watch(first->viewport());
    at.window.show();
    while (!watch.painted && timer.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    return watch.painted ? double(timer.nsecsElapsed()) / 1e9 : -1;
}

void BM_OpenLongMinutes(benchmark::State& state)
{
    toolkit::timings().animate = false;
    const Json long_ = minutes(kLongKeyPoints);
    for (auto _ : state) {
        LongEditor at;
        const double seconds = openLong(at, long_);
        if (seconds < 0) {
            state.SkipWithError("the first key point was not painted");
            break;
        }
        state.SetIterationTime(seconds);
        state.counters["widgets"] = double(at.editor->findChildren<QWidget*>().size());
    }
}
BENCHMARK(BM_OpenLongMinutes)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_AddToLongMinutes(benchmark::State& state)
{
    toolkit::timings().animate = false;
    const Json long_ = minutes(kLongKeyPoints);
    for (auto _ : state) {
        LongEditor at;
        if (openLong(at, long_) < 0) {
            state.SkipWithError("the first key point was not painted");
            break;
        }
        settle();
        auto* add = at.editor->findChild<QToolButton*>(QStringLiteral("addKeyPoint"));
        QElapsedTimer timer;
        timer.start();
        QTest::mouseClick(add, Qt::LeftButton);
        settle();
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        state.counters["widgets"] = double(at.editor->findChildren<QWidget*>().size());
    }
}
BENCHMARK(BM_AddToLongMinutes)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true);

QString longText()
{
    QStringList lines;
    for (const Json& point : minutes(kLongKeyPoints)["key_points"])
        lines << QString::fromStdString(point.get<std::string>());
    return lines.join(QLatin1Char('\n'));
}

// A plain text field with the text, filling a window of the editor's size.
QTextEdit* plainField(QWidget& window, const QString& text)
{
    window.resize(460, 900);
    auto* layout = new QVBoxLayout(&window);
    auto* field = new QTextEdit;
    field->setAcceptRichText(false);
    field->setPlainText(text);
    layout->addWidget(field);
    return field;
}

// Anchor: the same 3,000 key points as the lines of one plain text field, made and painted.
void BM_OpenPlainLongText(benchmark::State& state)
{
    const QString text = longText();
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        QWidget window;
        QTextEdit* field = plainField(window, text);
        PaintWatch watch(field->viewport());
        window.show();
        while (!watch.painted && timer.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
}
BENCHMARK(BM_OpenPlainLongText)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true);

// Anchor: a line added at the end of that field.
void BM_AddToPlainLongText(benchmark::State& state)
{
    const QString text = longText();
    for (auto _ : state) {
        QWidget window;
        QTextEdit* field = plainField(window, text);
        window.show();
        settle();
        QElapsedTimer timer;
        timer.start();
        field->moveCursor(QTextCursor::End);
        field->insertPlainText(QStringLiteral("\n"));
        field->ensureCursorVisible();
        settle();
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
}
BENCHMARK(BM_AddToPlainLongText)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Preferences::setInstance(std::make_shared<MemoryPreferences>());
    SecureStore::setInstance(std::make_shared<MemorySecureStore>());
    toolkit::Theme(QColor::fromRgb(toolkit::Theme::kSeed), false).apply(app);
    bench::runWithRatios(argc, argv,
                         {{"BM_MinutesEditorKeyToPaint", "BM_PlainTextEditKeyToPaint", 1.5},
                          {"BM_OpenLongMinutes", "BM_OpenPlainLongText", 100},
                          {"BM_AddToLongMinutes", "BM_AddToPlainLongText", 100}});
    Preferences::setInstance(nullptr);
    SecureStore::setInstance(nullptr);
    return 0;
}
