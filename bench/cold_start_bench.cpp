// Cold start of the real program, as a whole process, to the first paint of the home list: a signed-in user
// whose home shows 200 cached meetings. Each run gets a fresh home folder holding only the preferences of a
// signed-in device and home_cache.json; the backend cannot be reached, so the list on screen is the cached
// one. The time runs from the start of the process until it prints its first-paint marker (TESSALINE_PAINT_MARKER),
// which it does right after the list's first paint has reached the window. The anchor, run in the same run with the
// same environment, is the least a Qt Widgets program does to show something: a window with a label
// (minimal_window_anchor), to its first paint. Goal: at most 1.2 times the anchor. `cpu_ms` gives the processor
// time of all the process's threads until the marker, and `ui_cpu_ms` that of its window's thread, as each process
// reads them itself when it prints the marker (both print "start-cpu ms=<all> ui_ms=<window's thread>" before it).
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

// Starts `program` in a fresh home for each repetition and times it until it prints `marker` on standard output;
// answers what follows the marker on its line, for the counters.
QByteArray timeStarts(benchmark::State& state, const QString& program, const QByteArray& marker)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        state.SkipWithError("needs an X server: run under xvfb-run");
        return {};
    }
    QByteArray said;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        const QString home = dir.filePath(QStringLiteral("home"));
        if (!bench::prepareSignedInHome(home, homeCache())) {
            state.SkipWithError("cannot write the home folder");
            return {};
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
        state.ResumeTiming();

        QElapsedTimer timer;
        timer.start();
        app.start(program, {});
        loop.exec();
        const double seconds = double(timer.nsecsElapsed()) / 1e9;

        state.PauseTiming();
        const qsizetype at = out.indexOf(marker);
        if (at < 0) {
            app.kill();
            app.waitForFinished();
            state.SkipWithError(("no first paint; the program said: " + out + app.readAllStandardError())
                                    .toStdString().c_str());
            return {};
        }
        said = out.mid(at + marker.size()).split('\n').first();
        state.SetIterationTime(seconds);
        // The processors' time until the marker, which the machine's load stretches far less than the wall time.
        // Read from outside, after the marker has arrived, it would also hold the work the process starts after its
        // first frame.
        const qsizetype cpuAt = out.indexOf("start-cpu ms=");
        if (cpuAt >= 0 && cpuAt < at) {
            const QList<QByteArray> fields = out.mid(cpuAt).split('\n').first().split(' ');
            state.counters["cpu_ms"] = fields.value(1).mid(3).toDouble();
            state.counters["ui_cpu_ms"] = fields.value(2).mid(6).toDouble();
        } else {
            state.counters["cpu_ms"] = processorMs(app.processId());
        }
        app.terminate();
        app.waitForFinished();
        state.ResumeTiming();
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

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    bench::runWithRatios(argc, argv, {{"BM_ColdStartToCachedHomeList", "BM_MinimalWindowWithLabel", 1.2}});
    return 0;
}
