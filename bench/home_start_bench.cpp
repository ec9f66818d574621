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
// the window's thread stood still from the end of the window's first frame on, the longest of all starts
// ("first_frame_ms" is the longest first frame, from its first paint event to the next turn of the event loop). BM_HomeStall200
// does the same with 200 meetings: the stalls the long list does not cause.
//
// HOME_START_BENCH_SAY=1 prints what each probed start printed (its stalls and when they came);
// HOME_START_BENCH_PROBE=all has the probe print every stall over a frame, with the monotonic clock for a profiler.
// Run under an X server, with absolute folders:
//   tests/support/run_test.sh xvfb $PWD/build/bench-home $PWD/build/bin/home_start_bench
#include "anchor_ratio.h"
#include "program_start.h"

#include "app/home/home_list.h"
#include "backend/stateful_backend.h"
#include "backend/test_backend.h"
#include "platform/json.h"
#include "platform/secure_store.h"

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

#include <qcoro/qcorotask.h>

#include <random>

namespace {

// A user's list as the backend sends it, newest first: mostly ready meetings, some filed, some starred, one in
// ten a follow-up of the one before it, a few processing or failed.
std::vector<Json> meetingList(int count)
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
    return std::vector<Json>(meetings.begin(), meetings.end());
}

std::vector<Json> folderList()
{
    std::vector<Json> folders;
    for (int i = 0; i < 8; ++i)
        folders.push_back({{"id", "f" + std::to_string(i)}, {"name", "Folder " + std::to_string(i)}});
    return folders;
}

QByteArray homeCache(int count)
{
    // As the program writes it after a load.
    return home_list::encodeHomeCache(meetingList(count), folderList());
}

QProcessEnvironment environmentFor(const QString& home, bool probe)
{
    QProcessEnvironment env = bench::offlineEnvironment(home);
    if (probe)
        env.insert(QStringLiteral("TESSALINE_STALL_PROBE"),
                   qEnvironmentVariable("HOME_START_BENCH_PROBE", QStringLiteral("1")));
    return env;
}

struct Start
{
    double seconds = -1; // to the first-paint line; negative when it never came
    int rows = 0;
    double stallMs = 0;  // the longest stall the probe reported after the first frame
    double firstFrameMs = 0; // the first frame's own length
    QByteArray said;
};

// Starts the program and waits for its first-paint line, then `settleMs` more (reading what it prints), and ends it.
// With `answered`, the wait also lasts until `settleMs` after that timer was started (the backend's answer of the
// meeting list), so that the stalls of showing it are in the probe's lines.
Start startOnce(const QString& program, const QProcessEnvironment& env, int settleMs,
                const QElapsedTimer* answered = nullptr)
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
            if (!answered)
                QTimer::singleShot(settleMs, &loop, &QEventLoop::quit);
        }
    });
    QTimer settled;
    if (answered) {
        settled.setInterval(20);
        QObject::connect(&settled, &QTimer::timeout, [&] {
            if (painted && answered->isValid() && answered->elapsed() >= settleMs
                && timer.elapsed() >= result.seconds * 1000 + settleMs)
                loop.quit();
        });
        settled.start();
    }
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
            if (line.startsWith("ui-first-frame ms="))
                result.firstFrameMs = line.mid(18).split(' ').first().toDouble();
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

// Fresh home folders are made before the timing: only the start is measured. With `backendUrl`, the program is
// online against it, and `answered` is started when the backend is asked for the list (see startOnce).
void startTheProgram(benchmark::State& state, int meetings, bool probe, int settleMs, const QString& backendUrl = {},
                     QElapsedTimer* answered = nullptr)
{
    if (!haveDisplay(state))
        return;
    const QByteArray cache = homeCache(meetings);
    int rows = 0;
    double stall = 0;
    double firstFrame = 0;
    for (auto _ : state) {
        QTemporaryDir dir;
        const QString home = dir.filePath(QStringLiteral("home"));
        if (!bench::prepareSignedInHome(home, cache)) {
            state.SkipWithError("cannot write the home folder");
            return;
        }
        QProcessEnvironment env = environmentFor(home, probe);
        if (!backendUrl.isEmpty())
            env.insert(QStringLiteral("TESSALINE_BACKEND_URL"), backendUrl);
        if (answered)
            answered->invalidate();
        const Start start = startOnce(binary("tessaline"), env, settleMs, answered);
        if (start.seconds < 0 || (answered && !answered->isValid())) {
            state.SkipWithError(("no first paint of the list, or the list was not asked for; the program said: " + start.said).toStdString().c_str());
            return;
        }
        state.SetIterationTime(start.seconds);
        // With HOME_START_BENCH_SAY set, what the program printed: when its stalls came, against its first paint.
        if (probe && !qEnvironmentVariableIsEmpty("HOME_START_BENCH_SAY"))
            std::fprintf(stderr, "%s\n", QByteArray(start.said).replace('\n', ' ').constData());
        rows = start.rows;
        stall = std::max(stall, start.stallMs);
        firstFrame = std::max(firstFrame, start.firstFrameMs);
    }
    state.counters["first_rows"] = rows;
    if (probe) {
        state.counters["stall_ms"] = stall;
        state.counters["first_frame_ms"] = firstFrame;
    }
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

// The start of a signed-in user online: the test backend on loopback holds the same 10,000 meetings, the token is
// in the keyring, and the probe runs from the first paint until 3 s after the backend was asked for the list, so
// that reading the answer, applying it and painting the new list are all in it. Run under a keyring as well:
//   tests/support/run_test.sh keyring,xvfb $PWD/build/bench-home $PWD/build/bin/home_start_bench
void settleOnline(benchmark::State& state, int meetings)
{
    if (!haveDisplay(state))
        return;
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
        state.SkipWithError("needs a keyring: run under tests/support/run_test.sh keyring,xvfb");
        return;
    }
    const QString token = QStringLiteral("tok_home_bench");
    try {
        KeychainStore store;
        QCoro::waitFor(store.write(QStringLiteral("token"), token));
    } catch (const std::exception& e) {
        state.SkipWithError((std::string("cannot keep the token in the keyring: ") + e.what()).c_str());
        return;
    }
    QTemporaryDir data;
    testbackend::TestBackend backend;
    backend.setKeepLog(false);
    const Json profile = {{"user_id", "u1"}, {"email", "maya@example.com"}, {"display_name", "Maya"},
                          {"preferred_language", "English"}, {"local_only_meetings", false},
                          {"glossary", Json::array()}, {"font_size", "medium"}};
    auto stateful = testbackend::StatefulBackend::signedIn(backend, data.path(), profile, token);
    int sequence = 0;
    for (Json& m : meetingList(meetings)) {
        const QString id = QString::fromStdString(m["id"].get<std::string>());
        stateful->state().meetings[id] = {QStringLiteral("u1"), std::move(m), {}, sequence++};
    }
    for (Json f : folderList()) {
        f["owner"] = "u1";
        stateful->state().folders.insert(QString::fromStdString(f["id"].get<std::string>()), f);
    }
    QElapsedTimer answered;
    int listRequests = 0;
    backend.setOnRequest([&answered, &listRequests](const testbackend::Request& request) {
        if (request.method != QLatin1String("GET") || request.path != QLatin1String("/api/meetings"))
            return;
        ++listRequests;
        if (!answered.isValid())
            answered.start();
    });
    startTheProgram(state, meetings, true, 3000, backend.baseUrl(), &answered);
    // How often a start asks for the list (each answer is read, applied and painted): once is the goal.
    if (state.iterations() > 0)
        state.counters["list_requests"] = double(listRequests) / double(state.iterations());
}

void BM_HomeSettle10k(benchmark::State& state)
{
    settleOnline(state, 10'000);
}
BENCHMARK(BM_HomeSettle10k)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    bench::runWithRatios(argc, argv, {{"BM_HomeStart10k", "BM_MinimalWindow", 1.5},
                                      {"BM_HomeStart200", "BM_MinimalWindow", 1.5},
                                      {"BM_HomeStart10k", "BM_HomeStart200", 1.05}});
    return 0;
}
