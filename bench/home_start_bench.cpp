// A start of the real program, as a whole process, to the first painted rows of a home list of 10,000 cached
// meetings, against a minimal Qt window with a label started the same way in the same run (the anchor): the
// ratio of the medians is what the goal is stated in. Each start of the program gets a fresh home folder holding
// only the preferences of a signed-in device and home_cache.json; the backend cannot be reached, so the list on
// screen is the cached one. The time runs from the start of the process until it prints its first-paint marker
// (TESSALINE_PAINT_MARKER), which it does right after the list's first paint has reached the window.
//
// BM_HomeStart200 is the same start with 200 meetings, and its ratio to the 10,000 shows what the long list adds.
// BM_HomeStall10k starts the program with its stall probe (TESSALINE_STALL_PROBE) and keeps it running for two
// seconds after the first paint, while the rest of the list is read and laid out: "stall_ms" is the longest time
// the window's thread stood still from the window's first paint on, the longest of all starts. BM_HomeStall200
// does the same with 200 meetings: the stalls the long list does not cause.
//
// HOME_START_BENCH_SAY=1 prints what each probed start printed (its stalls and when they came).
// Run under an X server, with absolute folders:
//   tests/support/run_test.sh xvfb $PWD/build/bench-home $PWD/build/bin/home_start_bench
#include "anchor_ratio.h"
#include "program_start.h"

#include "app/home/home_list.h"
#include "platform/json.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTimer>

#include <random>

namespace {

// A user's list as the backend sends it, newest first: mostly ready meetings, some filed, some starred, one in
// ten a follow-up of the one before it, a few processing or failed.
QByteArray homeCache(int count)
{
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> percent(0, 99), folder(0, 7), length(120, 5400);
    const char* titles[] = {"Weekly product sync", "Call with Northwind about the rollout", "Design review",
                            "One-on-one with Maya", "Hiring debrief", "Quarterly planning"};
    const QDateTime newest(QDate(2026, 3, 2), QTime(9, 30), Qt::UTC);
    Json meetings = Json::array();
    for (int i = 0; i < count; ++i) {
        const QDateTime at = newest.addSecs(-3600LL * 7 * i);
        Json m = {{"id", "m" + std::to_string(i)},
                  {"title", std::string(titles[i % 6]) + " #" + std::to_string(count - i)},
                  {"status", "ready"},
                  {"created_at", at.addSecs(1800).toString(Qt::ISODateWithMs).toStdString()},
                  {"started_at", at.toString(Qt::ISODateWithMs).toStdString()},
                  {"duration_sec", length(rng)},
                  {"has_audio", true}};
        const int p = percent(rng);
        if (p < 40)
            m["folder_id"] = "f" + std::to_string(folder(rng));
        if (p % 7 == 0)
            m["bookmarked"] = true;
        if (p < 10 && i + 1 < count)
            m["parent_id"] = "m" + std::to_string(i + 1);
        if (p > 97)
            m["status"] = "processing";
        if (p == 97)
            m["status"] = "error";
        meetings.push_back(std::move(m));
    }
    std::vector<Json> folders;
    for (int i = 0; i < 8; ++i)
        folders.push_back({{"id", "f" + std::to_string(i)}, {"name", "Folder " + std::to_string(i)}});
    // As the program writes it after a load.
    return home_list::encodeHomeCache(std::vector<Json>(meetings.begin(), meetings.end()), folders);
}

QProcessEnvironment environmentFor(const QString& home, bool probe)
{
    QProcessEnvironment env = bench::offlineEnvironment(home);
    if (probe)
        env.insert(QStringLiteral("TESSALINE_STALL_PROBE"), QStringLiteral("1"));
    return env;
}

struct Start
{
    double seconds = -1; // to the first-paint line; negative when it never came
    int rows = 0;
    double stallMs = 0;  // the longest stall the probe reported
    QByteArray said;
};

// Starts the program and waits for its first-paint line, then `settleMs` more (reading what it prints), and ends it.
Start startOnce(const QString& program, const QProcessEnvironment& env, int settleMs)
{
    Start result;
    QProcess app;
    app.setProcessEnvironment(env);
    QEventLoop loop;
    QElapsedTimer timer;
    bool painted = false;
    QObject::connect(&app, &QProcess::readyReadStandardOutput, [&] {
        result.said += app.readAllStandardOutput();
        if (!painted && result.said.contains("first-list-paint rows=")) {
            painted = true;
            result.seconds = double(timer.nsecsElapsed()) / 1e9;
            QTimer::singleShot(settleMs, &loop, &QEventLoop::quit);
        }
    });
    QObject::connect(&app, &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    timer.start();
    app.start(program, {});
    loop.exec();
    result.said += app.readAllStandardOutput();
    if (painted) {
        const qsizetype at = result.said.indexOf("first-list-paint rows=");
        result.rows = result.said.mid(at + 22).split('\n').first().toInt();
        for (const QByteArray& line : result.said.split('\n')) {
            if (line.startsWith("ui-stall ms="))
                result.stallMs = std::max(result.stallMs, line.mid(12).split(' ').first().toDouble());
        }
    } else {
        result.said += app.readAllStandardError();
    }
    app.terminate();
    if (!app.waitForFinished(5000)) {
        app.kill();
        app.waitForFinished();
    }
    return result;
}

QString binary(const char* name)
{
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + QLatin1String(name);
}

bool haveDisplay(benchmark::State& state)
{
    if (!qEnvironmentVariableIsEmpty("DISPLAY"))
        return true;
    state.SkipWithError("needs an X server: run under tests/support/run_test.sh xvfb");
    return false;
}

void BM_MinimalWindow(benchmark::State& state)
{
    if (!haveDisplay(state))
        return;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    for (auto _ : state) {
        const Start start = startOnce(binary("minimal_window_anchor"), env, 0);
        if (start.seconds < 0) {
            state.SkipWithError(("no first paint; the anchor said: " + start.said).toStdString().c_str());
            return;
        }
        state.SetIterationTime(start.seconds);
    }
}
BENCHMARK(BM_MinimalWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(15)
    ->ReportAggregatesOnly(true);

// Fresh home folders are made before the timing: only the start is measured.
void startTheProgram(benchmark::State& state, int meetings, bool probe, int settleMs)
{
    if (!haveDisplay(state))
        return;
    const QByteArray cache = homeCache(meetings);
    int rows = 0;
    double stall = 0;
    for (auto _ : state) {
        QTemporaryDir dir;
        const QString home = dir.filePath(QStringLiteral("home"));
        if (!bench::prepareSignedInHome(home, cache)) {
            state.SkipWithError("cannot write the home folder");
            return;
        }
        const Start start = startOnce(binary("tessaline"), environmentFor(home, probe), settleMs);
        if (start.seconds < 0) {
            state.SkipWithError(("no first paint of the list; the program said: " + start.said).toStdString().c_str());
            return;
        }
        state.SetIterationTime(start.seconds);
        // With HOME_START_BENCH_SAY set, what the program printed: when its stalls came, against its first paint.
        if (probe && !qEnvironmentVariableIsEmpty("HOME_START_BENCH_SAY"))
            std::fprintf(stderr, "%s\n", QByteArray(start.said).replace('\n', ' ').constData());
        rows = start.rows;
        stall = std::max(stall, start.stallMs);
    }
    state.counters["first_rows"] = rows;
    if (probe)
        state.counters["stall_ms"] = stall;
}

void BM_HomeStart10k(benchmark::State& state)
{
    startTheProgram(state, 10'000, false, 0);
}
BENCHMARK(BM_HomeStart10k)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(15)
    ->ReportAggregatesOnly(true);

// The same start with 200 meetings: what a long list costs the start beyond a short one.
void BM_HomeStart200(benchmark::State& state)
{
    startTheProgram(state, 200, false, 0);
}
BENCHMARK(BM_HomeStart200)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(15)
    ->ReportAggregatesOnly(true);

void BM_HomeStall10k(benchmark::State& state)
{
    startTheProgram(state, 10'000, true, 2000);
}
BENCHMARK(BM_HomeStall10k)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The same with 200 meetings: the stalls that are not the long list's.
void BM_HomeStall200(benchmark::State& state)
{
    startTheProgram(state, 200, true, 2000);
}
BENCHMARK(BM_HomeStall200)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    bench::runWithRatios(argc, argv, {{"BM_HomeStart10k", "BM_MinimalWindow", 1.5},
                                      {"BM_HomeStart200", "BM_MinimalWindow", 1.5},
                                      {"BM_HomeStart10k", "BM_HomeStart200", 1.05}});
    return 0;
}
