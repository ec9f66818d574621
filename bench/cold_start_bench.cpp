// Cold start of the real program, as a whole process, to the first paint of the home list: a signed-in user
// whose home shows 200 cached meetings. Each run gets a fresh home folder holding only the preferences of a
// signed-in device and home_cache.json; the backend cannot be reached, so the list on screen is the cached
// one. The time runs from the start of the process until it prints its first-paint marker (TESSALINE_PAINT_MARKER),
// which it does right after the list's first paint has reached the window. The anchor, run in the same run with the
// same environment, is the least a Qt Widgets program does to show something: a window with a label
// (minimal_window_anchor), to its first paint. Goal: at most 1.2 times the anchor. `cpu_ms` gives the processor
// time of all the process's threads until the marker, and `ui_cpu_ms` that of its window's thread, as each process
// reads them itself when it prints the marker (both print "start-cpu ms=<all> ui_ms=<window's thread>" before it).
// `BM_ColdStartWithKeptMeetingsPairedWithTheLabelWindow` starts the program in a home that also keeps 1,000
// meetings on this computer (a file each, as the program keeps them), which the start makes private.
//
// Run by hand under an X server, with or without a session bus and keyring for the token:
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/bin/cold_start_bench
//   tests/support/run_test.sh keyring,xvfb $PWD/build/bench-home $PWD/build/bin/cold_start_bench
// (absolute folders: with a relative home the program cannot find its home folder, and what is timed is no real start)
#include "anchor_ratio.h"
#include "program_start.h"

#include "platform/json.h"
#include "platform/preferences.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTimer>

#include <unistd.h>

namespace {

constexpr int kMeetings = 200;
constexpr int kKeptMeetings = 1000;

QByteArray homeCache()
{
    Json meetings = Json::array();
    const char* titles[] = {"Weekly product sync", "Call with Northwind about the rollout", "Design review",
                            "One-on-one with Maya", "Hiring debrief", "Quarterly planning"};
    for (int i = 0; i < kMeetings; ++i) {
        // Newest first, one a day, at half past nine.
        const QDateTime at = QDateTime(QDate(2025, 6, 30), QTime(9, 30), Qt::UTC).addDays(-i);
        Json m = {
            {"id", "m" + std::to_string(1000 + i)},
            {"title", std::string(titles[i % 6]) + " #" + std::to_string(kMeetings - i)},
            {"status", "ready"},
            {"created_at", at.addSecs(1800).toString(Qt::ISODateWithMs).toStdString()},
            {"started_at", at.toString(Qt::ISODateWithMs).toStdString()},
            {"duration_sec", 600 + (i * 97) % 3000},
            {"has_audio", true},
        };
        if (i % 5 == 0)
            m["folder_id"] = "f1";
        if (i % 7 == 0)
            m["bookmarked"] = true;
        if (i % 11 == 3)
            m["parent_id"] = "m" + std::to_string(1000 + i + 1);
        meetings.push_back(std::move(m));
    }
    const Json folders = Json::array({{{"id", "f1"}, {"name", "Customers"}}, {{"id", "f2"}, {"name", "Team"}}});
    return QByteArray::fromStdString(Json{{"meetings", meetings}, {"folders", folders}}.dump());
}

// The processor time a running process has used, all its threads, in milliseconds (-1 when it cannot be read).
double processorMs(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.readAll();
    // The fields after the command's name, which is in parentheses and may hold spaces: utime and stime are the
    // 14th and 15th of the whole line.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    const double ticks = double(fields[11].toLongLong() + fields[12].toLongLong());
    return ticks * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

// One start of `program` in a fresh home, timed until it prints `marker` on standard output.
struct Start
{
    double seconds = 0;
    // The processor time until the marker, all threads and the window's thread (-1 when not known).
    double cpuMs = -1;
    double uiCpuMs = -1;
    // What follows the marker on its line.
    QByteArray said;
    // Why there was no first paint; empty when there was one.
    std::string error;
};

// Meetings kept on this computer, in the signed-in account's folder: one file each, as the program writes them.
bool keepMeetings(const QString& home, int count)
{
    const QString folder = bench::accountFolder(home) + QStringLiteral("/local_meetings");
    if (!QDir().mkpath(folder))
        return false;
    for (int i = 0; i < count; ++i) {
        const Json meeting = {{"id", "k" + std::to_string(i)},
                              {"title", "Kept meeting " + std::to_string(i)},
                              {"status", "ready"},
                              {"started_at", "2025-05-01T09:30:00.000Z"},
                              {"duration_sec", 1800},
                              {"minutes", std::string(1500, 'm')},
                              {"purged", true}};
        QFile file(folder + QStringLiteral("/k%1.json").arg(i));
        const QByteArray bytes = QByteArray::fromStdString(meeting.dump());
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return false;
    }
    return true;
}

Start startOnce(const QString& program, const QByteArray& marker, int keptMeetings = 0)
{
    Start result;
    QTemporaryDir dir;
    const QString home = dir.filePath(QStringLiteral("home"));
    if (!bench::prepareSignedInHome(home, homeCache()) || !keepMeetings(home, keptMeetings)) {
        result.error = "cannot write the home folder";
        return result;
    }
    QProcess app;
    app.setProcessEnvironment(bench::offlineEnvironment(home));
    QByteArray out;
    QEventLoop loop;
    QObject::connect(&app, &QProcess::readyReadStandardOutput, [&] {
        out += app.readAllStandardOutput();
        if (out.contains(marker))
            loop.quit();
    });
    QObject::connect(&app, &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);

    QElapsedTimer timer;
    timer.start();
    app.start(program, {});
    loop.exec();
    result.seconds = double(timer.nsecsElapsed()) / 1e9;

    const qsizetype at = out.indexOf(marker);
    if (at < 0) {
        app.kill();
        app.waitForFinished();
        result.error = ("no first paint; the program said: " + out + app.readAllStandardError()).toStdString();
        return result;
    }
    result.said = out.mid(at + marker.size()).split('\n').first();
    // The processors' time until the marker, which the machine's load stretches far less than the wall time. Read
    // from outside, after the marker has arrived, it would also hold the work the process starts after its first
    // frame.
    const qsizetype cpuAt = out.indexOf("start-cpu ms=");
    if (cpuAt >= 0 && cpuAt < at) {
        const QList<QByteArray> fields = out.mid(cpuAt).split('\n').first().split(' ');
        result.cpuMs = fields.value(1).mid(3).toDouble();
        result.uiCpuMs = fields.value(2).mid(6).toDouble();
    } else {
        result.cpuMs = processorMs(app.processId());
    }
    app.terminate();
    app.waitForFinished();
    return result;
}

bool hasDisplay(benchmark::State& state)
{
    if (!qEnvironmentVariableIsEmpty("DISPLAY"))
        return true;
    state.SkipWithError("needs an X server: run under xvfb-run");
    return false;
}

// Starts `program` in a fresh home for each repetition and times it until it prints `marker`; answers what
// follows the marker on its line, for the counters.
QByteArray timeStarts(benchmark::State& state, const QString& program, const QByteArray& marker)
{
    if (!hasDisplay(state))
        return {};
    QByteArray said;
    for (auto _ : state) {
        const Start start = startOnce(program, marker);
        if (!start.error.empty()) {
            state.SkipWithError(start.error.c_str());
            return {};
        }
        said = start.said;
        state.SetIterationTime(start.seconds);
        state.counters["cpu_ms"] = start.cpuMs;
        if (start.uiCpuMs >= 0)
            state.counters["ui_cpu_ms"] = start.uiCpuMs;
    }
    return said;
}

QString besideThis(const char* name)
{
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + QLatin1String(name);
}

void BM_ColdStartToCachedHomeList(benchmark::State& state)
{
    const QByteArray said = timeStarts(state, besideThis("tessaline"), "first-list-paint rows=");
    state.counters["rows"] = said.toInt();
}

void BM_MinimalWindowWithLabel(benchmark::State& state)
{
    timeStarts(state, besideThis("minimal_window_anchor"), "first-list-paint");
}

// The label window and the program one right after the other in each repetition (which of them first alternates),
// timed as the program's start; the counters give the pair's ratios of wall time (`ratio`), of all threads'
// processor time (`cpu_ratio`) and of the window's thread's (`ui_cpu_ratio`). On a shared machine the load moves
// between the two benchmarks above, a minute apart, far more than between the two starts of a pair: the median of
// the pairs' ratios is the steadier figure.
void timePairs(benchmark::State& state, int keptMeetings)
{
    if (!hasDisplay(state))
        return;
    static int pairs = 0;
    for (auto _ : state) {
        const bool labelFirst = pairs++ % 2 == 0;
        Start label;
        Start ours;
        if (labelFirst)
            label = startOnce(besideThis("minimal_window_anchor"), "first-list-paint");
        ours = startOnce(besideThis("tessaline"), "first-list-paint rows=", keptMeetings);
        if (!labelFirst)
            label = startOnce(besideThis("minimal_window_anchor"), "first-list-paint");
        for (const Start* start : {&label, &ours}) {
            if (!start->error.empty()) {
                state.SkipWithError(start->error.c_str());
                return;
            }
        }
        state.SetIterationTime(ours.seconds);
        state.counters["label_ms"] = label.seconds * 1e3;
        state.counters["ratio"] = ours.seconds / label.seconds;
        state.counters["cpu_ratio"] = ours.cpuMs / label.cpuMs;
        if (ours.uiCpuMs > 0 && label.uiCpuMs > 0)
            state.counters["ui_cpu_ratio"] = ours.uiCpuMs / label.uiCpuMs;
    }
}

void BM_ColdStartPairedWithTheLabelWindow(benchmark::State& state)
{
    timePairs(state, 0);
}

void BM_ColdStartWithKeptMeetingsPairedWithTheLabelWindow(benchmark::State& state)
{
    timePairs(state, kKeptMeetings);
}

// One start per repetition, so that the report gives the median of the starts and their spread, not only a mean
// that one start slowed by a busy machine moves.
BENCHMARK(BM_MinimalWindowWithLabel)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(15)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_ColdStartToCachedHomeList)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(15)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_ColdStartPairedWithTheLabelWindow)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(15)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_ColdStartWithKeptMeetingsPairedWithTheLabelWindow)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(15)
    ->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    bench::runWithRatios(argc, argv, {{"BM_ColdStartToCachedHomeList", "BM_MinimalWindowWithLabel", 1.2}});
    return 0;
}
