// Recording a meeting through the capture plug-in, as the recording screen does: 60 s of a call's sound on the
// speakers and a voice-like tone on the microphone, over the plug-in's channels, with a level listener.
// Reports the process's CPU time while recording (as a share of one core), the time the stop takes (the
// mix), the peak resident memory and the level events per second. The sound is played by paplay processes,
// so its cost is not counted.
//
// Run by hand under a PulseAudio daemon of its own, as the tests get one:
//   tests/support/run_test.sh pulse build/bench-home build/bin/capture_record_bench
#include "app/packages/aurivox/linux/aurivox_plugin.h"
#include "engine/engine.h"
#include "engine/event_channel.h"
#include "engine/method_channel.h"
#include "qt_benchmark_main.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <cmath>
#include <numbers>
#include <vector>

#include <sys/resource.h>

namespace {

constexpr int kSeconds = 60;

double cpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double peakRssMb()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// Raw mono float at 48 kHz: a tone with a slow swell, so the level meter moves.
void writeTone(const QString& path, double hz, double seconds)
{
    std::vector<float> samples(std::size_t(seconds * 48000));
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const double t = double(i) / 48000;
        samples[i] = float(0.4 * (0.6 + 0.4 * std::sin(2 * std::numbers::pi * 0.5 * t))
                           * std::sin(2 * std::numbers::pi * hz * t));
    }
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(reinterpret_cast<const char*>(samples.data()), qint64(samples.size() * sizeof(float)));
}

MethodResult callAndWait(MethodChannel& channel, const std::string& method, const EncodableValue& args = {})
{
    MethodResult result;
    QEventLoop loop;
    channel.invokeMethod(method, args, [&](MethodResult r) {
        result = std::move(r);
        loop.quit();
    });
    loop.exec();
    return result;
}

void waitMs(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void BM_RecordThroughThePlugin(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString call = dir.filePath(QStringLiteral("call.raw"));
    const QString voice = dir.filePath(QStringLiteral("voice.raw"));
    writeTone(call, 440, kSeconds + 10);
    writeTone(voice, 1000, kSeconds + 10);

    for (auto _ : state) {
        Engine engine;
        AurivoxPlugin::registerWith(engine.pluginRegistry().registrarFor(QStringLiteral("AurivoxPlugin")));
        MethodChannel channel(engine.appMessenger(), QString::fromLatin1(AurivoxPlugin::methodChannelName));
        EventChannel levels(engine.appMessenger(), QString::fromLatin1(AurivoxPlugin::levelChannelName));
        long levelEvents = 0;
        levels.listen({ [&](const EncodableValue&) { ++levelEvents; }, {}, {} });

        const QStringList raw { "--raw", "--format=float32le", "--rate=48000", "--channels=1" };
        QProcess speakers;
        QProcess microphone;
        speakers.start(QStringLiteral("paplay"), raw + QStringList { "-d", "spk", call });
        microphone.start(QStringLiteral("paplay"), raw + QStringList { "-d", "micsrc", voice });
        waitMs(2500); // the daemon's fresh outputs start after their first long block

        const double cpuBefore = cpuSeconds();
        QElapsedTimer wall;
        wall.start();
        const MethodResult started
            = callAndWait(channel, "start", EncodableMap { { "outputPath", dir.filePath(QStringLiteral("1.m4a")) } });
        if (!started.isSuccess()) {
            state.SkipWithError(("start failed: " + started.error.message).c_str());
            return;
        }
        waitMs(kSeconds * 1000);
        const double recordWall = double(wall.elapsed()) / 1000;
        const double recordCpu = cpuSeconds() - cpuBefore;
        const long recordedLevels = levelEvents;

        QElapsedTimer stopping;
        stopping.start();
        const double cpuBeforeStop = cpuSeconds();
        const MethodResult stopped = callAndWait(channel, "stop");
        if (!stopped.isSuccess()) {
            state.SkipWithError(("stop failed: " + stopped.error.message).c_str());
            return;
        }
        speakers.kill();
        microphone.kill();
        speakers.waitForFinished();
        microphone.waitForFinished();

        state.counters["record_cpu_percent"] = 100.0 * recordCpu / recordWall;
        state.counters["stop_ms"] = double(stopping.elapsed());
        state.counters["stop_cpu_ms"] = 1000.0 * (cpuSeconds() - cpuBeforeStop);
        state.counters["peak_rss_mb"] = peakRssMb();
        state.counters["levels_per_s"] = double(recordedLevels) / recordWall;
        state.counters["file_kb"] = double(QFile(dir.filePath(QStringLiteral("1.m4a"))).size()) / 1024.0;
    }
}

BENCHMARK(BM_RecordThroughThePlugin)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

TESSALINE_QT_BENCHMARK_MAIN()
