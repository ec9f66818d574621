#pragma once

// Test-side sound: plays generated signals into the test daemon's sinks ("spk" is what the call plays,
// "micsrc" is what the microphone hears), and measures tones in captured or decoded audio.

#include "app/packages/aurivox/linux/pulse_audio.h"
#include "support/wait.h"

#include <pulse/pulseaudio.h>
#include <sndfile.h>

#include <QProcess>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

namespace test {

inline std::vector<float> sine(double hz, double seconds, int rate = 48000, float amplitude = 0.5f)
{
    std::vector<float> out(std::size_t(seconds * rate));
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = amplitude * float(std::sin(2 * std::numbers::pi * hz * double(i) / rate));
    return out;
}

// Short clicks (2 ms of full-scale square) every `period` seconds, starting at `first`.
inline std::vector<float> clickTrain(double first, double period, int count, double seconds, int rate = 48000)
{
    std::vector<float> out(std::size_t(seconds * rate), 0.0f);
    for (int k = 0; k < count; ++k) {
        const auto at = std::size_t((first + k * period) * rate);
        for (std::size_t i = 0; i < std::size_t(0.002 * rate) && at + i < out.size(); ++i)
            out[at + i] = 0.9f;
    }
    return out;
}

// Power of one frequency in a block (Goertzel), normalised so a sine of amplitude A gives about A.
inline double toneAmplitude(const float* samples, std::size_t n, double hz, int rate)
{
    if (n == 0)
        return 0;
    const double w = 2 * std::numbers::pi * hz / rate;
    const double coeff = 2 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double s0 = samples[i] + coeff * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double power = s1 * s1 + s2 * s2 - coeff * s1 * s2;
    return 2 * std::sqrt(std::max(power, 0.0)) / double(n);
}

inline double rms(const float* samples, std::size_t n)
{
    double sum = 0;
    for (std::size_t i = 0; i < n; ++i)
        sum += double(samples[i]) * samples[i];
    return n ? std::sqrt(sum / double(n)) : 0;
}

// Decodes any audio file to mono float at `rate` with the ffmpeg tool.
inline std::vector<float> decodeAudio(const QString& path, int rate = 16000)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), { "-v", "error", "-i", path, "-f", "f32le", "-ac", "1", "-ar",
                                             QString::number(rate), "-" });
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0)
        throw std::runtime_error("ffmpeg could not decode " + path.toStdString() + ": "
                                 + ffmpeg.readAllStandardError().toStdString());
    const QByteArray bytes = ffmpeg.readAllStandardOutput();
    std::vector<float> out(std::size_t(bytes.size()) / sizeof(float));
    std::memcpy(out.data(), bytes.constData(), out.size() * sizeof(float));
    return out;
}

// The samples of a track as it stands on disk, also while it is being written; empty when it cannot be read.
inline std::vector<float> readTrack(const QString& path)
{
    SF_INFO info {};
    SNDFILE* file = sf_open(path.toLocal8Bit().constData(), SFM_READ, &info);
    if (!file)
        return {};
    std::vector<float> samples(std::size_t(info.frames) * std::size_t(info.channels));
    sf_readf_float(file, samples.data(), info.frames);
    sf_close(file);
    return samples;
}

// Runs pactl with fixed arguments; answers its standard output. The limit is for a server that never answers:
// on a machine as busy as a load of 40 on eight cores, starting pactl and its exchange with the server has taken
// over 10 s.
inline QString pactl(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral("pactl"), args);
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        throw std::runtime_error("pactl " + args.join(' ').toStdString() + " failed: "
                                 + p.readAllStandardError().toStdString());
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// The index of the loaded module whose arguments contain `argument`; empty when none.
inline QString moduleOf(const QString& argument)
{
    for (const QString& line : pactl({ "list", "short", "modules" }).split('\n'))
        if (line.contains(argument))
            return line.section('\t', 0, 0);
    return {};
}

// Plays mono float signals into sinks through libpulse. Several signals given to one play() call start in
// the same main-loop turn, so sound fed "at once" into two sinks really leaves together. A signal that ends
// is followed by silence; one marked `loop` repeats until the feeder is destroyed. A signal stays on its
// sink: when the sink goes away, so does the signal.
class SoundFeeder
{
public:
    struct Signal
    {
        std::string sink;
        std::vector<float> samples;
        bool loop = false;
        int rate = 48000;
        // Kept two seconds ahead of the sink, as a media player keeps it, without asking the sink for a
        // short latency: a feeder that falls behind (a busy machine) then loses nothing, where a short
        // queue drops its late blocks behind the sink's read position.
        bool ahead = false;
    };

    SoundFeeder()
    {
        loop_ = pa_threaded_mainloop_new();
        context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "test feeder");
        pa_context_set_state_callback(context_, [](pa_context*, void* m) {
            pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(m), 0);
        }, loop_);
        pa_threaded_mainloop_start(loop_);
        pa_threaded_mainloop_lock(loop_);
        pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr);
        while (PA_CONTEXT_IS_GOOD(pa_context_get_state(context_))
               && pa_context_get_state(context_) != PA_CONTEXT_READY)
            pa_threaded_mainloop_wait(loop_);
        const bool ok = pa_context_get_state(context_) == PA_CONTEXT_READY;
        pa_threaded_mainloop_unlock(loop_);
        if (!ok)
            throw std::runtime_error("the feeder cannot reach the sound server");
    }

    ~SoundFeeder()
    {
        pa_threaded_mainloop_lock(loop_);
        for (auto& p : players_) {
            pa_stream_set_write_callback(p->stream, nullptr, nullptr);
            pa_stream_disconnect(p->stream);
            pa_stream_unref(p->stream);
        }
        pa_threaded_mainloop_unlock(loop_);
        pa_threaded_mainloop_stop(loop_);
        pa_context_disconnect(context_);
        pa_context_unref(context_);
        pa_threaded_mainloop_free(loop_);
    }

    void play(std::vector<Signal> sounds)
    {
        pa_threaded_mainloop_lock(loop_);
        std::vector<Player*> started;
        for (auto& signal : sounds) {
            auto player = std::make_unique<Player>();
            player->loop = loop_;
            player->signal = std::move(signal);
            pa_sample_spec spec { PA_SAMPLE_FLOAT32LE, uint32_t(player->signal.rate), 1 };
            player->stream = pa_stream_new(context_, "test signal", &spec, nullptr);
            pa_stream_set_state_callback(player->stream, [](pa_stream*, void* m) {
                pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(m), 0);
            }, loop_);
            pa_stream_set_write_callback(player->stream, &SoundFeeder::write, player.get());
            pa_stream_set_underflow_callback(player->stream, [](pa_stream*, void* u) {
                static_cast<Player*>(u)->underflows++;
            }, player.get());
            pa_buffer_attr attr;
            attr.maxlength = uint32_t(-1);
            attr.tlength = uint32_t(pa_usec_to_bytes(player->signal.ahead ? 2000000 : 20000, &spec));
            attr.prebuf = 0;
            attr.minreq = uint32_t(-1);
            attr.fragsize = uint32_t(-1);
            const auto flags = player->signal.ahead ? PA_STREAM_START_CORKED | PA_STREAM_DONT_MOVE
                                                    : PA_STREAM_START_CORKED | PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE;
            pa_stream_connect_playback(player->stream, player->signal.sink.c_str(), &attr, pa_stream_flags_t(flags),
                                       nullptr, nullptr);
            started.push_back(player.get());
            players_.push_back(std::move(player));
        }
        for (Player* p : started) {
            while (pa_stream_get_state(p->stream) == PA_STREAM_CREATING)
                pa_threaded_mainloop_wait(loop_);
            if (pa_stream_get_state(p->stream) != PA_STREAM_READY) {
                pa_threaded_mainloop_unlock(loop_);
                throw std::runtime_error("cannot play into " + p->signal.sink);
            }
        }
        // Each stream holds its first block before any starts: a stream that ran before its first write
        // reached the server would drop the signal's start behind the sink's read position (a busy machine).
        for (Player* p : started)
            while (p->position == 0)
                pa_threaded_mainloop_wait(loop_);
        for (Player* p : started)
            pa_operation_unref(pa_stream_cork(p->stream, 0, nullptr, nullptr));
        pa_threaded_mainloop_unlock(loop_);
    }

    // How often a sink ran out of what this feeder gave it: a starved feeder leaves gaps in its signals.
    int underflows() const
    {
        int n = 0;
        for (const auto& p : players_)
            n += p->underflows;
        return n;
    }

    // Ends a record stream the way the server does when it drops it.
    void killSourceOutput(uint32_t index)
    {
        pa_threaded_mainloop_lock(loop_);
        pa_operation* op = pa_context_kill_source_output(context_, index, [](pa_context*, int, void* m) {
            pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(m), 0);
        }, loop_);
        while (op && pa_operation_get_state(op) == PA_OPERATION_RUNNING)
            pa_threaded_mainloop_wait(loop_);
        if (op)
            pa_operation_unref(op);
        pa_threaded_mainloop_unlock(loop_);
    }

private:
    struct Player
    {
        Signal signal;
        pa_stream* stream = nullptr;
        pa_threaded_mainloop* loop = nullptr;
        std::size_t position = 0;
        std::atomic<int> underflows { 0 };
    };

    static void write(pa_stream* stream, std::size_t bytes, void* userdata)
    {
        auto* p = static_cast<Player*>(userdata);
        std::vector<float> block(bytes / sizeof(float), 0.0f);
        const auto& s = p->signal.samples;
        for (float& v : block) {
            if (p->position >= s.size() && p->signal.loop && !s.empty())
                p->position = 0;
            v = p->position < s.size() ? s[p->position] : 0.0f;
            ++p->position;
        }
        pa_stream_write(stream, block.data(), block.size() * sizeof(float), nullptr, 0, PA_SEEK_RELATIVE);
        pa_threaded_mainloop_signal(p->loop, 0);
    }

    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    std::vector<std::unique_ptr<Player>> players_;
};

// Listens to each source until it delivers sound. A fresh null output delivers nothing to its first
// listener for up to 2 s, where a desktop's devices deliver at once: after this, a recording's streams
// get sound from their first block.
inline void listenOnce(const std::vector<std::string>& sources)
{
    auto listener = pulse::Context::connect("test warm-up");
    // The flags outlive the streams that set them.
    std::vector<std::unique_ptr<std::atomic<bool>>> heard;
    std::vector<std::unique_ptr<pulse::RecordStream>> streams;
    for (const std::string& source : sources) {
        heard.push_back(std::make_unique<std::atomic<bool>>(false));
        std::atomic<bool>* flag = heard.back().get();
        streams.push_back(listener->record(source, "warm-up", { [flag](const pulse::Frames&) { *flag = true; }, {} }));
    }
    const bool all = spinUntil([&] {
        for (const auto& flag : heard)
            if (!*flag)
                return false;
        return true;
    }, 10000);
    streams.clear();
    if (!all)
        throw std::runtime_error("the test server's devices deliver nothing");
}

// Keeps the test daemon's outputs running at a short latency for the rest of the process, as a desktop's
// outputs run while a call plays: an idle null output delivers nothing until its long first block is over.
// Answers the feeder that does it, to keep an output added later running as well.
inline SoundFeeder& keepOutputsRunning()
{
    static std::unique_ptr<SoundFeeder> feeder;
    if (!feeder) {
        feeder = std::make_unique<SoundFeeder>();
        feeder->play({ { "spk", {} }, { "micsrc", {} } });
        listenOnce({ "spk.monitor", "mic" });
    }
    return *feeder;
}

} // namespace test
