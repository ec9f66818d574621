#pragma once

// Recordings whose every second has a tone of its own, and a listener at the speakers' sink ("spk" of the test's
// PulseAudio daemon) that tells which second it hears: a test then knows from the sound where playback started.
#include "support/tone_file.h"

#include <QByteArray>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>

#include <csignal>
#include <cmath>
#include <numbers>
#include <vector>

namespace test {

// The tone of second `second`: 50 Hz apart, far more than a tenth of a second's window can blur.
inline double secondToneHz(int second)
{
    return 400.0 + 50.0 * second;
}

// A 16-bit mono WAV file at 48 kHz whose second k is a steady tone of secondToneHz(k).
inline bool writeSecondTones(const QString& path, int seconds)
{
    constexpr int rate = 48000;
    QByteArray pcm;
    QDataStream out(&pcm, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    for (int s = 0; s < seconds; ++s)
        for (int i = 0; i < rate; ++i)
            out << qint16(std::lround(0.4 * 32767 * std::sin(2 * std::numbers::pi * secondToneHz(s) * i / rate)));
    return writeWav(path, pcm, rate);
}

// What the speakers' sink plays, a tenth of a second at a time: the second of the recording each tenth carries,
// or -1 for silence. A silent stream plays into the sink meanwhile: an idle null sink gives a new listener
// nothing for up to two seconds.
class HeardTones
{
public:
    static constexpr int kRate = 16000;
    static constexpr int kWindow = kRate / 10;

    explicit HeardTones(int seconds) : seconds_(seconds)
    {
        keepAwake_.setStandardInputFile(QStringLiteral("/dev/zero"));
        keepAwake_.start(QStringLiteral("pacat"), {QStringLiteral("--playback"), QStringLiteral("--device=spk"),
                                                   QStringLiteral("--format=s16le"), QStringLiteral("--rate=8000"),
                                                   QStringLiteral("--channels=1"), QStringLiteral("--latency-msec=50")});
        parec_.start(QStringLiteral("parec"), {QStringLiteral("--device=spk.monitor"), QStringLiteral("--format=s16le"),
                                               QStringLiteral("--rate=16000"), QStringLiteral("--channels=1"),
                                               QStringLiteral("--latency-msec=20")});
        QObject::connect(&parec_, &QProcess::readyReadStandardOutput, [this] {
            pending_ += parec_.readAllStandardOutput();
            while (pending_.size() >= kWindow * 2) {
                windows_.push_back(decode(reinterpret_cast<const qint16*>(pending_.constData())));
                pending_.remove(0, kWindow * 2);
            }
        });
    }
    ~HeardTones()
    {
        for (QProcess* p : {&parec_, &keepAwake_}) {
            p->kill();
            p->waitForFinished();
        }
    }
    HeardTones(const HeardTones&) = delete;
    HeardTones& operator=(const HeardTones&) = delete;

    bool started() { return parec_.waitForStarted() && keepAwake_.waitForStarted(); }
    // Forgets what was heard: just before a tap. What played before the tap may still come through for a moment:
    // the second heard last and the next one do not count as heard after the tap until another has been.
    void restart()
    {
        const std::vector<int> before = seconds();
        stale_ = before.empty() ? -2 : before.back();
        windows_.clear();
    }
    // Every tenth of a second heard since the start or the last restart.
    const std::vector<int>& windows() const { return windows_; }
    // The seconds heard, in order, each once for a run of tenths (a tenth between two seconds may carry either).
    std::vector<int> seconds() const
    {
        std::vector<int> heard;
        bool fresh = false;
        for (std::size_t i = 0; i < windows_.size(); ++i) {
            const int w = windows_[i];
            // A second counts once two tenths in a row carry it: a tenth cut short by a stall of the sound server
            // blurs into its neighbour's tone.
            if (w < 0 || i + 1 >= windows_.size() || windows_[i + 1] != w)
                continue;
            fresh = fresh || (w != stale_ && w != stale_ + 1);
            if (fresh && (heard.empty() || heard.back() != w))
                heard.push_back(w);
        }
        return heard;
    }
    // Tenths of a second from the restart to the first sound; -1 while silent.
    int firstSoundWindow() const
    {
        for (std::size_t i = 0; i < windows_.size(); ++i)
            if (windows_[i] >= 0)
                return int(i);
        return -1;
    }

private:
    int decode(const qint16* samples) const
    {
        double energy = 0;
        for (int i = 0; i < kWindow; ++i)
            energy += double(samples[i]) * samples[i];
        // Silence, or the faint edge of a sound: a tone of the recording plays at four tenths of full scale.
        if (std::sqrt(energy / kWindow) < 3000)
            return -1;
        int best = -1;
        double bestPower = 0;
        for (int s = 0; s < seconds_; ++s) {
            // Goertzel: the power of one frequency over the window.
            const double w = 2 * std::numbers::pi * secondToneHz(s) / kRate;
            const double c = 2 * std::cos(w);
            double s1 = 0, s2 = 0;
            for (int i = 0; i < kWindow; ++i) {
                const double s0 = samples[i] + c * s1 - s2;
                s2 = s1;
                s1 = s0;
            }
            const double power = s1 * s1 + s2 * s2 - c * s1 * s2;
            if (power > bestPower) {
                bestPower = power;
                best = s;
            }
        }
        return best;
    }

    int seconds_;
    int stale_ = -2;
    QProcess keepAwake_;
    QProcess parec_;
    QByteArray pending_;
    std::vector<int> windows_;
};

// The test's own PulseAudio daemon (the one PULSE_SERVER names), held still and let go as a stalled sound server
// would be.
class SoundServer
{
public:
    SoundServer()
    {
        const QString socket = qEnvironmentVariable("PULSE_SERVER").remove(QStringLiteral("unix:"));
        for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
            QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(entry));
            if (!cmdline.open(QIODevice::ReadOnly))
                continue;
            const QByteArray args = cmdline.readAll();
            if (args.startsWith("pulseaudio") && !socket.isEmpty() && args.contains(socket.toUtf8()))
                pid_ = entry.toInt();
        }
    }
    ~SoundServer() { resume(); }
    SoundServer(const SoundServer&) = delete;
    SoundServer& operator=(const SoundServer&) = delete;

    bool found() const { return pid_ > 0; }
    void holdStill()
    {
        if (pid_ > 0 && ::kill(pid_, SIGSTOP) == 0)
            held_ = true;
    }
    void resume()
    {
        if (held_ && ::kill(pid_, SIGCONT) == 0)
            held_ = false;
    }

private:
    int pid_ = 0;
    bool held_ = false;
};

} // namespace test
