#pragma once

// A sound server of the test's own, for tests that take it away: the test daemon's devices ("spk" is what
// the call plays, "micsrc" what the microphone hears, "mic" the microphone) with the same defaults, on a
// socket in a folder of the test's, killed and started again at will. While it lives, every client of
// this process (and every pactl the test runs) talks to it.

#include "app/packages/aurivox/linux/pulse_audio.h"
#include "aurivox/sound_feeder.h"
#include "support/wait.h"

#include <QFile>
#include <QProcess>
#include <QString>

#include <signal.h>
#include <sys/prctl.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace test {

class PulseDaemon
{
public:
    explicit PulseDaemon(const QString& folder) : folder_(folder)
    {
        // The server comes up on a socket of its own; only once its outputs run does it take the name
        // clients know, so no client of the test ever meets it cold.
        QFile script(folder_ + QStringLiteral("/daemon.pa"));
        if (!script.open(QIODevice::WriteOnly))
            throw std::runtime_error("cannot write the daemon's script");
        script.write("load-module module-null-sink sink_name=spk\n"
                     "load-module module-null-sink sink_name=micsrc\n"
                     "load-module module-remap-source master=micsrc.monitor source_name=mic\n"
                     "set-default-sink spk\n"
                     "set-default-source mic\n");
        script.write(("load-module module-native-protocol-unix auth-anonymous=1 socket=" + setupSocket() + "\n").toUtf8());
        script.close();
        previousServer_ = qgetenv("PULSE_SERVER");
        qputenv("PULSE_SERVER", ("unix:" + socket()).toUtf8());
        try {
            start();
        } catch (...) {
            // A server that did not come up leaves no trace: the cases after this one meet the server they had.
            kill();
            qputenv("PULSE_SERVER", previousServer_);
            throw;
        }
    }

    ~PulseDaemon()
    {
        kill();
        qputenv("PULSE_SERVER", previousServer_);
    }

    // Starts the server; answers once it takes clients and its outputs deliver sound, as a desktop's do.
    void start()
    {
        endsWithTheTest(process_);
        process_.start(QStringLiteral("pulseaudio"),
                       { "-n", "-F", folder_ + "/daemon.pa", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                         "--realtime=no", "--high-priority=no",
                         "--log-target=file:" + folder_ + "/pulse.log" });
        if (!process_.waitForStarted(10000))
            throw std::runtime_error("pulseaudio does not start");
        const QString server = "--server=unix:" + setupSocket();
        if (!spinUntil([&] {
                QProcess info;
                info.start(QStringLiteral("pactl"), { server, "info" });
                return info.waitForFinished(2000) && info.exitCode() == 0;
            }, kWarmUpMs))
            throw std::runtime_error("pulseaudio takes no clients");

        // A fresh null output delivers nothing to its first listener for up to 2 s: the outputs are kept
        // running and listened to once.
        for (const char* sink : { "spk", "micsrc" }) {
            auto player = std::make_unique<QProcess>();
            endsWithTheTest(*player);
            player->setStandardInputFile(QStringLiteral("/dev/zero"));
            player->start(QStringLiteral("pacat"), { server, "--raw", "--format=float32le", "--rate=48000",
                                                     "--channels=1", "--latency-msec=20", "-d", sink });
            keepers_.push_back(std::move(player));
        }
        for (const char* source : { "spk.monitor", "mic" }) {
            QProcess listener;
            listener.start(QStringLiteral("parec"), { server, "--raw", "-d", source });
            const bool heard = spinUntil([&] { return listener.bytesAvailable() > 0; }, kWarmUpMs);
            listener.kill();
            listener.waitForFinished(5000);
            if (!heard)
                throw std::runtime_error(std::string("the test server's ") + source + " delivers nothing");
        }
        QFile::remove(socket());
        if (!QFile::rename(setupSocket(), socket()))
            throw std::runtime_error("cannot put the server's socket in place");
    }

    // Kills the server as a crash would: no goodbye to its clients.
    void kill()
    {
        for (auto& player : keepers_) {
            player->kill();
            player->waitForFinished(5000);
        }
        keepers_.clear();
        if (process_.state() == QProcess::NotRunning)
            return;
        ::kill(pid_t(process_.processId()), SIGKILL);
        process_.waitForFinished(10000);
    }

    // Holds the server back, as a busy machine can (it runs no more until resume()), and lets it go on.
    void pause() { ::kill(pid_t(process_.processId()), SIGSTOP); }
    void resume() { ::kill(pid_t(process_.processId()), SIGCONT); }

private:
    // How long the server may take to take clients, and each output to deliver: a limit for a server that never
    // comes up, not a wait. A machine this busy (a load of 40 on eight cores) has taken over 10 s.
    static constexpr int kWarmUpMs = 30000;

    // A test program that dies without its destructors (a crash, a sanitizer's report) takes the server and its
    // players with it: nothing else would end a server told to run forever. They are started from the test's
    // own thread, whose end is the one the kernel watches.
    static void endsWithTheTest(QProcess& process)
    {
        process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    }

    QString socket() const { return folder_ + QStringLiteral("/native"); }
    QString setupSocket() const { return folder_ + QStringLiteral("/native.new"); }

    QString folder_;
    QByteArray previousServer_;
    QProcess process_;
    std::vector<std::unique_ptr<QProcess>> keepers_;
};

// Recorders that take every place the server gives a source's recorders while they live, so that nobody else
// can record it. The source is held silent meanwhile: hundreds of them cost the machine nothing.
class TakenSource
{
public:
    explicit TakenSource(const std::string& source) : source_(source)
    {
        pactl({ "suspend-source", QString::fromStdString(source_), "1" });
        context_ = pulse::Context::connect("taken places", std::chrono::seconds(10));
        std::vector<pulse::RecordRequest> requests;
        for (int i = 0; i < kMorePlacesThanAnyServerGives; ++i)
            requests.push_back({ source_, "taken place", { [](const pulse::Frames&) {}, [](const std::string&) {} },
                                 std::chrono::seconds(1) });
        places_ = context_->record(std::move(requests));
        if (std::all_of(places_.begin(), places_.end(), [](const pulse::RecordOutcome& o) { return bool(o.stream); }))
            throw std::runtime_error("the server took every recorder of " + source_);
    }

    ~TakenSource()
    {
        places_.clear();
        context_.reset();
        try {
            pactl({ "suspend-source", QString::fromStdString(source_), "0" });
        } catch (const std::exception&) {
            // A server killed meanwhile suspends nothing any more.
        }
    }

private:
    static constexpr int kMorePlacesThanAnyServerGives = 400;

    std::string source_;
    std::unique_ptr<pulse::Context> context_;
    std::vector<pulse::RecordOutcome> places_;
};

} // namespace test
