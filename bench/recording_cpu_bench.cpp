// The whole program while it records: the real tessaline on a real X server, a PulseAudio daemon and a keyring,
// signed in to the test backend program, recording a call on the speakers and a voice on the microphone with the
// recording screen on show. Measures the program's CPU time over 30 s of recording together with what the sound
// server spends on it (the server's CPU time while recording less its time over as long before, with the same
// sound playing), as a share of one core ("cpu_pct"), and the share of each of the program's busiest threads,
// by name, so that what remains can be explained. In the same run, as anchors, the same two sources are
// recorded by two `parec` processes and by one ffmpeg process that mixes them into AAC, measured alike. The
// table at the end gives each as CPU milliseconds per second of recording (10 ms = 1 % of a core) and the
// ratio of ours to each anchor. The sound is played by paplay processes and the backend is a process of its
// own: neither is counted.
//
// Run by hand with the services the tests get:
//   tests/support/run_test.sh xvfb,pulse,keyring $PWD/build/bench-home $PWD/build/bin/recording_cpu_bench
// (absolute folders: with a relative home the program finds no home folder and no socket name)
#include "anchor_ratio.h"
#include "support/automation_client.h"
#include "support/tone_file.h"
#include "support/wait.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include <unistd.h>

namespace {

constexpr int kSeconds = 30;
// The sound server's own time with the sound playing and nobody recording, measured over this long first.
constexpr int kServerIdleSeconds = 10;
// How long a step of the way to the recording may take on a busy machine (a sign-in, a page, the streams).
constexpr int kPatienceMs = 120000;

QString binary(const char* name)
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QString::fromLatin1(name));
}

// CPU seconds (user and system) of a process or one of its threads, from /proc.
double cpuSeconds(const QString& statPath, QString* name = nullptr)
{
    QFile file(statPath);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QString stat = QString::fromLatin1(file.readAll());
    const qsizetype open = stat.indexOf(QLatin1Char('(')), close = stat.lastIndexOf(QLatin1Char(')'));
    if (name)
        *name = stat.mid(open + 1, close - open - 1);
    const QStringList fields = stat.mid(close + 2).split(QLatin1Char(' '));
    // utime and stime are the 14th and 15th fields of the line, the 12th and 13th after the name.
    return (fields.value(11).toDouble() + fields.value(12).toDouble()) / double(sysconf(_SC_CLK_TCK));
}

// CPU seconds of each thread of a process, summed by thread name.
QMap<QString, double> threadSeconds(qint64 pid)
{
    QMap<QString, double> out;
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString& tid : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QString name;
        const double s = cpuSeconds(tasks + QLatin1Char('/') + tid + QStringLiteral("/stat"), &name);
        out[name] += s;
    }
    return out;
}

// The sound server of this run: the pulseaudio process that serves PULSE_SERVER's socket.
qint64 soundServerPid()
{
    const QString socket = qEnvironmentVariable("PULSE_SERVER").remove(QStringLiteral("unix:"));
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (!cmdline.open(QIODevice::ReadOnly))
            continue;
        const QByteArray args = cmdline.readAll();
        if (args.startsWith("pulseaudio") && args.contains(("socket=" + socket).toUtf8()))
            return pid.toLongLong();
    }
    return -1;
}

double processSeconds(qint64 pid)
{
    return cpuSeconds(QStringLiteral("/proc/%1/stat").arg(pid));
}

// The sound server's CPU time per second of wall time over the next `seconds`.
double serverRate(qint64 server, int seconds)
{
    const double before = processSeconds(server);
    QElapsedTimer wall;
    wall.start();
    test::spinUntil([&] { return false; }, seconds * 1000);
    return (processSeconds(server) - before) / (double(wall.nsecsElapsed()) / 1e9);
}

// Measures what a recorder costs over kSeconds: its own processes' CPU time plus the sound server's beyond
// `serverIdle` (its time per second without the recorder), in CPU seconds per second of recording, which
// becomes the iteration's time. `recorder` answers the recorder's processes' CPU seconds so far.
void measureShare(benchmark::State& state, qint64 server, double serverIdle, const std::function<double()>& recorder)
{
    const double ownBefore = recorder();
    const double serverBefore = processSeconds(server);
    QElapsedTimer wall;
    wall.start();
    state.ResumeTiming();
    test::spinUntil([&] { return false; }, kSeconds * 1000);
    state.PauseTiming();
    const double seconds = double(wall.nsecsElapsed()) / 1e9;
    const double own = recorder() - ownBefore;
    const double serverShare = std::max(0.0, processSeconds(server) - serverBefore - serverIdle * seconds);
    state.SetIterationTime((own + serverShare) / seconds);
    // Summed here, shown as the mean of the iterations.
    for (const auto& [name, share] : {std::pair{"cpu_pct", own + serverShare}, std::pair{"server_pct", serverShare}}) {
        benchmark::Counter& counter = state.counters[name];
        counter.flags = benchmark::Counter::kAvgIterations;
        counter.value += 100 * share / seconds;
    }
}

// The call and the voice, played as long as a measure lasts.
struct Sound {
    QTemporaryDir dir;
    QList<QProcess*> players;

    Sound()
    {
        const QString call = dir.filePath(QStringLiteral("call.wav"));
        const QString voice = dir.filePath(QStringLiteral("voice.wav"));
        test::writeTone(call, 440, kSeconds + kServerIdleSeconds + 30);
        test::writeTone(voice, 660, kSeconds + kServerIdleSeconds + 30);
        play(call, QStringLiteral("spk"));
        play(voice, QStringLiteral("micsrc"));
    }
    ~Sound()
    {
        for (QProcess* p : players) {
            p->kill();
            p->waitForFinished();
            delete p;
        }
    }
    void play(const QString& file, const QString& sink)
    {
        auto* player = new QProcess;
        player->start(QStringLiteral("paplay"), {QStringLiteral("--latency-msec=50"), QStringLiteral("-d"), sink, file});
        player->waitForStarted();
        players << player;
    }
};

bool haveServices(benchmark::State& state)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") || qEnvironmentVariableIsEmpty("PULSE_SERVER") || soundServerPid() < 0) {
        state.SkipWithError("needs an X server, a PulseAudio daemon and a keyring: run under tests/support/run_test.sh");
        return false;
    }
    return true;
}

struct Session {
    QTemporaryDir dir;
    QProcess backend;
    QByteArray said;
    std::unique_ptr<AppProcess> app;

    ~Session()
    {
        if (app)
            app->closeAndWait();
        app.reset();
        backend.kill();
        backend.waitForFinished();
    }

    // Signed in and on the home screen, as a new user after the first-run questions; an error text or empty.
    std::string reachHome()
    {
        const QString portFile = dir.filePath(QStringLiteral("port"));
        QObject::connect(&backend, &QProcess::readyReadStandardOutput, [this] { said += backend.readAllStandardOutput(); });
        backend.start(binary("tessaline-test-backend"), {QStringLiteral("--port-file"), portFile, QStringLiteral("--data-dir"),
                                                         dir.filePath(QStringLiteral("backend"))});
        if (!backend.waitForStarted() || !test::spinUntil([&] { return QFileInfo(portFile).size() > 0; }))
            return "the test backend did not start";
        QFile port(portFile);
        port.open(QIODevice::ReadOnly);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TESSALINE_BACKEND_URL"), QStringLiteral("http://127.0.0.1:") + QString::fromLatin1(port.readAll()));
        env.insert(QStringLiteral("LANGUAGE"), QStringLiteral("en"));
        app = std::make_unique<AppProcess>(binary("tessaline"), env, dir.path());
        if (!app->start())
            return "the program did not start";
        const QString email = QStringLiteral("bench@example.com");
        if (!app->waitFor(AppProcess::byName(QStringLiteral("emailField")), kPatienceMs) ||
            !app->type(AppProcess::byName(QStringLiteral("emailField")), email) ||
            !app->click(AppProcess::byName(QStringLiteral("sendCodeButton")), kPatienceMs))
            return "no sign-in form; " + onScreen();
        QString code;
        test::spinUntil([&] {
            const auto m = QRegularExpression(QStringLiteral("Sign-in code for \\S+: (\\d{6})")).match(QString::fromUtf8(said));
            code = m.captured(1);
            return m.hasMatch();
        }, kPatienceMs);
        if (code.isEmpty() || !app->waitFor(AppProcess::byName(QStringLiteral("codeField")), kPatienceMs) ||
            !app->type(AppProcess::byName(QStringLiteral("codeField")), code) ||
            !app->click(AppProcess::byName(QStringLiteral("verifyButton")), kPatienceMs))
            return "no sign-in code; " + onScreen();
        const QJsonObject english = AppProcess::byName(QStringLiteral("language:English"));
        const QJsonObject gotIt = AppProcess::byName(QStringLiteral("gotItButton"));
        if (!app->waitFor(AppProcess::byClass(QStringLiteral("HomeScreen")), kPatienceMs))
            return "no home screen; " + onScreen();
        // The first-run questions, when home asks them.
        for (const QJsonObject& answer : {english, gotIt}) {
            if (app->waitFor(answer, 5000))
                app->click(answer);
        }
        if (!test::spinUntil([&] { return !app->exists(gotIt) && !app->exists(english); }, kPatienceMs))
            return "the first-run questions stayed";
        return {};
    }

    // Press Record and wait for the recording's clock to run; an error text or empty.
    std::string startRecording()
    {
        const QJsonObject record = AppProcess::byText(QStringLiteral("Record meeting"));
        if (!app->waitFor(record, kPatienceMs) || !app->click(record, kPatienceMs) ||
            !app->waitFor(AppProcess::byName(QStringLiteral("recordingScreen")), kPatienceMs))
            return "the recording page did not open; " + onScreen();
        // The clock shows once the first capture runs, however long a busy sound server takes to give the
        // recording its streams.
        const bool running = test::spinUntil([&] {
            const QString clock = app->request({{"op", "find"}, {"sel", AppProcess::byName(QStringLiteral("clock"))}})["text"].toString();
            return !clock.isEmpty() && clock != QStringLiteral("00:00");
        }, kPatienceMs);
        if (!running)
            return "the recording did not start; " + onScreen();
        return {};
    }

    std::string onScreen()
    {
        return "on screen: " + app->texts().join(QLatin1Char('|')).toStdString() +
               "; the program said: " + app->output().toStdString();
    }
};

void BM_ProgramWhileRecording(benchmark::State& state)
{
    if (!haveServices(state))
        return;
    const qint64 server = soundServerPid();
    QMap<QString, double> threadShares;
    for (auto _ : state) {
        state.PauseTiming();
        Session s;
        if (const std::string error = s.reachHome(); !error.empty()) {
            state.SkipWithError(error.c_str());
            return;
        }
        Sound sound;
        const double serverIdle = serverRate(server, kServerIdleSeconds);
        if (const std::string error = s.startRecording(); !error.empty()) {
            state.SkipWithError(error.c_str());
            return;
        }
        // The first seconds hold the start (devices, files); the steady state is what a meeting costs.
        test::spinUntil([&] { return false; }, 3000);
        const qint64 pid = s.app->process().processId();
        const QMap<QString, double> threadsBefore = threadSeconds(pid);
        QElapsedTimer wall;
        wall.start();
        measureShare(state, server, serverIdle, [pid] { return processSeconds(pid); });
        const double seconds = double(wall.nsecsElapsed()) / 1e9;
        const QMap<QString, double> threadsAfter = threadSeconds(pid);
        for (auto it = threadsAfter.begin(); it != threadsAfter.end(); ++it)
            threadShares[it.key()] += 100 * (it.value() - threadsBefore.value(it.key())) / seconds / double(state.max_iterations);
        s.app->click(AppProcess::byName(QStringLiteral("finish")));
        state.ResumeTiming();
    }
    for (auto it = threadShares.begin(); it != threadShares.end(); ++it)
        if (it.value() >= 0.05)
            state.counters[("thread " + it.key() + " pct").toStdString()] = it.value();
}
BENCHMARK(BM_ProgramWhileRecording)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// An anchor: recorder processes (one per argument list) on the same sound, measured like the program.
void measureAnchor(benchmark::State& state, const QString& program,
                   const std::function<std::vector<QStringList>(const QString& folder)>& runs)
{
    if (!haveServices(state))
        return;
    const qint64 server = soundServerPid();
    for (auto _ : state) {
        state.PauseTiming();
        Sound sound;
        const double serverIdle = serverRate(server, kServerIdleSeconds);
        std::vector<std::unique_ptr<QProcess>> recorders;
        for (const QStringList& arguments : runs(sound.dir.path())) {
            auto recorder = std::make_unique<QProcess>();
            recorder->setStandardOutputFile(QProcess::nullDevice());
            recorder->start(program, arguments);
            if (!recorder->waitForStarted()) {
                state.SkipWithError(("cannot start " + program).toStdString().c_str());
                return;
            }
            recorders.push_back(std::move(recorder));
        }
        test::spinUntil([&] { return false; }, 3000);
        for (const auto& r : recorders) {
            if (r->state() != QProcess::Running) {
                state.SkipWithError((program + " stopped: " + QString::fromLocal8Bit(r->readAllStandardError())).toStdString().c_str());
                return;
            }
        }
        measureShare(state, server, serverIdle, [&recorders] {
            double total = 0;
            for (const auto& r : recorders)
                total += processSeconds(r->processId());
            return total;
        });
        for (const auto& r : recorders) {
            r->terminate();
            if (!r->waitForFinished(5000)) {
                r->kill();
                r->waitForFinished();
            }
        }
        state.ResumeTiming();
    }
}

// parec writes each source's samples, as they come, into a file: about the least a recorder can do.
void BM_ParecAnchor(benchmark::State& state)
{
    measureAnchor(state, QStringLiteral("parec"), [](const QString& folder) {
        return std::vector<QStringList>{
            {QStringLiteral("-d"), QStringLiteral("spk.monitor"), QStringLiteral("--file-format=wav"), folder + QStringLiteral("/call.rec.wav")},
            {QStringLiteral("-d"), QStringLiteral("mic"), QStringLiteral("--file-format=wav"), folder + QStringLiteral("/voice.rec.wav")},
        };
    });
}
BENCHMARK(BM_ParecAnchor)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// ffmpeg records both sources, mixes them, resamples to 16 kHz mono and encodes AAC at 32 kbit/s: what the
// program does, in one process.
void BM_FfmpegAnchor(benchmark::State& state)
{
    measureAnchor(state, QStringLiteral("ffmpeg"), [](const QString& folder) {
        return std::vector<QStringList>{
            QStringLiteral("-nostdin -loglevel error -f pulse -i spk.monitor -f pulse -i mic -filter_complex "
                           "amix=inputs=2,aresample=16000 -ac 1 -c:a aac -b:a 32k -y")
                    .split(QLatin1Char(' '))
                << folder + QStringLiteral("/anchor.m4a"),
        };
    });
}
BENCHMARK(BM_FfmpegAnchor)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Goals as ratios: 2 % of a core against the anchors' shares when the goal was set (19.1 % and 26.0 %).
    return bench::runWithRatios(argc, argv,
                                {{"BM_ProgramWhileRecording", "BM_ParecAnchor", 2.0 / 19.1},
                                 {"BM_ProgramWhileRecording", "BM_FfmpegAnchor", 2.0 / 26.0}}) == 0
               ? 0
               : 1;
}
