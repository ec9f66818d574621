// The whole program while it records: the real tessaline on a real X server, a PulseAudio daemon and a keyring,
// signed in to the test backend program, recording a call on the speakers and a voice on the microphone with the
// recording screen on show. Reports the program's CPU time over 30 s of recording as a share of one core
// ("cpu_pct"), and the share of each of its busiest threads, by name, so that what remains can be explained.
// The sound is played by paplay processes and the backend is a process of its own: neither is counted.
//
// Run by hand with the services the tests get:
//   tests/support/run_test.sh xvfb,pulse,keyring $PWD/build/bench-home $PWD/build/bin/recording_cpu_bench
// (absolute folders: with a relative home the program finds no home folder and no socket name)
#include "qt_benchmark_main.h"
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

#include <memory>

#include <unistd.h>

namespace {

constexpr int kSeconds = 30;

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

struct Session {
    QTemporaryDir dir;
    QProcess backend;
    QByteArray said;
    std::unique_ptr<AppProcess> app;
    QList<QProcess*> players;

    ~Session()
    {
        for (QProcess* p : players) {
            p->kill();
            p->waitForFinished();
            delete p;
        }
        if (app)
            app->closeAndWait();
        app.reset();
        backend.kill();
        backend.waitForFinished();
    }

    bool play(const QString& file, const QString& sink)
    {
        auto* player = new QProcess;
        player->start(QStringLiteral("paplay"), {QStringLiteral("--latency-msec=50"), QStringLiteral("-d"), sink, file});
        players << player;
        return player->waitForStarted();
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
        if (!app->waitFor(AppProcess::byName(QStringLiteral("emailField"))) ||
            !app->type(AppProcess::byName(QStringLiteral("emailField")), email) ||
            !app->click(AppProcess::byName(QStringLiteral("sendCodeButton"))))
            return "no sign-in form";
        QString code;
        test::spinUntil([&] {
            const auto m = QRegularExpression(QStringLiteral("Sign-in code for \\S+: (\\d{6})")).match(QString::fromUtf8(said));
            code = m.captured(1);
            return m.hasMatch();
        }, 20000);
        if (code.isEmpty() || !app->waitFor(AppProcess::byName(QStringLiteral("codeField"))) ||
            !app->type(AppProcess::byName(QStringLiteral("codeField")), code) ||
            !app->click(AppProcess::byName(QStringLiteral("verifyButton"))))
            return "no sign-in code";
        const QJsonObject english = AppProcess::byName(QStringLiteral("language:English"));
        const QJsonObject gotIt = AppProcess::byName(QStringLiteral("gotItButton"));
        if (!app->waitFor(AppProcess::byClass(QStringLiteral("HomeScreen")), 60000))
            return "no home screen; on screen: " + app->texts().join(QLatin1Char('|')).toStdString();
        // The first-run questions, when home asks them.
        for (const QJsonObject& answer : {english, gotIt}) {
            if (app->waitFor(answer, 5000))
                app->click(answer);
        }
        if (!test::spinUntil([&] { return !app->exists(gotIt) && !app->exists(english); }))
            return "the first-run questions stayed";
        return {};
    }
};

void BM_ProgramWhileRecording(benchmark::State& state)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") || qEnvironmentVariableIsEmpty("PULSE_SERVER")) {
        state.SkipWithError("needs an X server, a PulseAudio daemon and a keyring: run under tests/support/run_test.sh");
        return;
    }
    QMap<QString, double> threadShares;
    for (auto _ : state) {
        state.PauseTiming();
        Session s;
        if (const std::string error = s.reachHome(); !error.empty()) {
            state.SkipWithError((error + "; the program said: " + s.app->output().toStdString()).c_str());
            return;
        }
        const QString call = s.dir.filePath(QStringLiteral("call.wav"));
        const QString voice = s.dir.filePath(QStringLiteral("voice.wav"));
        test::writeTone(call, 440, kSeconds + 20);
        test::writeTone(voice, 660, kSeconds + 20);
        s.play(call, QStringLiteral("spk"));
        s.play(voice, QStringLiteral("micsrc"));
        const QJsonObject record = AppProcess::byText(QStringLiteral("Record meeting"));
        if (!s.app->waitFor(record) || !s.app->click(record) ||
            !s.app->waitFor(AppProcess::byName(QStringLiteral("recordingScreen")))) {
            state.SkipWithError("the recording did not start");
            return;
        }
        // The first seconds hold the start (devices, files); the steady state is what a meeting costs.
        test::spinUntil([&] { return false; }, 3000);
        const qint64 pid = s.app->process().processId();
        const double before = cpuSeconds(QStringLiteral("/proc/%1/stat").arg(pid));
        const QMap<QString, double> threadsBefore = threadSeconds(pid);
        QElapsedTimer wall;
        wall.start();
        state.ResumeTiming();

        test::spinUntil([&] { return false; }, kSeconds * 1000);

        state.PauseTiming();
        const double seconds = double(wall.nsecsElapsed()) / 1e9;
        const double used = cpuSeconds(QStringLiteral("/proc/%1/stat").arg(pid)) - before;
        state.SetIterationTime(seconds);
        state.counters["cpu_pct"] = 100 * used / seconds;
        const QMap<QString, double> threadsAfter = threadSeconds(pid);
        for (auto it = threadsAfter.begin(); it != threadsAfter.end(); ++it)
            threadShares[it.key()] = 100 * (it.value() - threadsBefore.value(it.key())) / seconds;
        s.app->click(AppProcess::byName(QStringLiteral("finish")));
        state.ResumeTiming();
    }
    for (auto it = threadShares.begin(); it != threadShares.end(); ++it)
        if (it.value() >= 0.05)
            state.counters[("thread " + it.key() + " pct").toStdString()] = it.value();
}
BENCHMARK(BM_ProgramWhileRecording)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(3);

} // namespace

TESSALINE_QT_BENCHMARK_MAIN()
