// A 1 GB recording uploaded to the test backend program: the client streams it from disk, so its peak
// resident memory grows by only a few megabytes. Run by hand: build/bin/upload_bench
#include "app/backend/api.h"
#include "qt_benchmark_main.h"

#include "platform/preferences.h"
#include "platform/secure_store.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

namespace {

constexpr qint64 kUploadBytes = qint64(1) << 30;

// Resident memory figures of this process, in kB, from /proc.
qint64 statusKb(const char* field, const std::string& process = "self")
{
    std::ifstream status("/proc/" + process + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0)
            return std::stoll(line.substr(std::string(field).size()));
    return -1;
}

void resetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

template <typename T>
T wait(QCoro::Task<T>&& task)
{
    return QCoro::waitFor(std::move(task));
}

void BM_Upload1GB(benchmark::State& state)
{
    QTemporaryDir dir;
    QProcess backend;
    const QString portFile = dir.filePath("port");
    backend.start(QCoreApplication::applicationDirPath() + "/tessaline-test-backend",
                  {"--port-file", portFile, "--data-dir", dir.filePath("data"), "--processing-seconds", "3600"});
    if (!backend.waitForStarted() || !QTest::qWaitFor([&] { return QFile(portFile).size() > 0; }, 10000)) {
        state.SkipWithError("the test backend did not start");
        return;
    }
    QFile pf(portFile);
    pf.open(QIODevice::ReadOnly);
    const QString base = "http://127.0.0.1:" + QString::fromLatin1(pf.readAll());

    Preferences::setInstance(std::make_shared<MemoryPreferences>());
    SecureStore::setInstance(std::make_shared<MemorySecureStore>());
    Api api(base);
    wait(api.init());

    // The recording: a sparse file, so preparing it costs no time.
    const QString recording = dir.filePath("1700000000000.m4a");
    {
        QFile f(recording);
        f.open(QIODevice::WriteOnly);
        f.resize(kUploadBytes);
    }
    // A small upload first, so that the network stack's own buffers are already counted in the baseline.
    const QString small = dir.filePath("warmup.m4a");
    {
        QFile f(small);
        f.open(QIODevice::WriteOnly);
        f.write(QByteArray(1 << 20, 'x'));
    }
    wait(api.uploadMeeting(small, {}, std::nullopt, std::nullopt));

    qint64 growthKb = 0;
    for (auto _ : state) {
        const qint64 before = statusKb("VmRSS:");
        resetPeak();
        qint64 lastSent = 0;
        wait(api.uploadMeeting(recording, [&](qint64 sent, qint64) { lastSent = sent; }, std::nullopt, std::nullopt));
        growthKb = statusKb("VmHWM:") - before;
        benchmark::DoNotOptimize(lastSent);
    }
    state.SetBytesProcessed(state.iterations() * kUploadBytes);
    state.counters["peak_rss_growth_MB"] = double(growthKb) / 1024.0;
    // The backend spools the body to disk and copies the part out of it: its peak stays small too.
    state.counters["backend_peak_rss_MB"] = double(statusKb("VmHWM:", std::to_string(backend.processId()))) / 1024.0;
    backend.kill();
    backend.waitForFinished();
    Preferences::setInstance(nullptr);
    SecureStore::setInstance(nullptr);
}
BENCHMARK(BM_Upload1GB)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

TESSALINE_QT_BENCHMARK_MAIN()
