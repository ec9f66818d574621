#pragma once

#include "app/packages/aurivox/linux/audio_buffer.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class SerialQueue;

// Why frames did not reach a track.
struct TrackWriteError
{
    std::string reason;
    bool noSpace = false; // the disk (or the user's quota on it) is full
};

// Where a track's frames go: 32-bit float, 16 kHz, mono.
class TrackSink
{
public:
    virtual ~TrackSink() = default;
    // Appends frames; answers how many were written, and fills `error` when that is fewer than asked.
    virtual std::int64_t write(const float* samples, std::int64_t frames, TrackWriteError& error) = 0;
};

// A CAF file of 32-bit float, 16 kHz, mono whose header is brought up to date after every write, so a
// track whose process dies mid-recording still reads back with every frame written before. A write costs
// two system calls, the frames and then the length of the data in the header: a recording writes twenty
// times a second into each track for as long as it lasts.
class CafTrackSink final : public TrackSink
{
public:
    // Creates (or replaces) the file, readable by its owner alone. Throws std::runtime_error with the reason
    // when it cannot.
    explicit CafTrackSink(const QString& path);
    ~CafTrackSink() override;
    CafTrackSink(const CafTrackSink&) = delete;
    CafTrackSink& operator=(const CafTrackSink&) = delete;

    std::int64_t write(const float* samples, std::int64_t frames, TrackWriteError& error) override;

private:
    int fd_ = -1;
    std::int64_t dataBytes_ = 0; // sample bytes in the file, whole frames only
    std::vector<unsigned char> bigEndian_; // the frames of a write as the file holds them
};

// Writes one source of a recording (the computer's audio or the microphone) into a track: converts
// every buffer to 32-bit float, 16 kHz, mono and places it at the frame that its time gives, counted
// from the recording's start, so that two tracks line up sample for sample. The first buffer of an empty
// track is placed exactly (silence before it, or what lies before the start cut off). After it, gaps and
// overlaps of up to 1600 frames (100 ms) are written as they come; a larger gap is filled with silence, a
// larger overlap is cut from the front of the buffer.
//
// The first write that fails (a full disk) stops the track: that write and every buffer after it are
// dropped, the frames already written stay as they are, and onFailure is told once, on the writer's queue.
//
// Threads: append() may be called from any thread and only hands the buffer to the writer's own serial
// queue; conversion, placement and writes happen there, one buffer at a time in the order of the calls.
// drain() waits for everything handed over so far. Destroying the writer drops the buffers not yet
// processed and closes the track, so drain first.
class TrackWriter final
{
public:
    using OnFailure = std::function<void(const TrackWriteError&)>;

    static constexpr int sampleRate = 16000;
    static constexpr std::int64_t gapToleranceFrames = 1600;
    static constexpr std::int64_t silenceChunkFrames = 8192;

    // A writer into a new CAF track at path (an existing file is replaced). `startSeconds` is the
    // recording's start on CLOCK_MONOTONIC; frame 0 belongs to it. `label` names the source ("system",
    // "mic"). Throws std::runtime_error with the reason when the file cannot be created.
    static std::unique_ptr<TrackWriter> create(const QString& path, double startSeconds, const QString& label,
                                               OnFailure onFailure = {});

    TrackWriter(std::unique_ptr<TrackSink> sink, double startSeconds, const QString& label, OnFailure onFailure = {});
    ~TrackWriter();
    TrackWriter(const TrackWriter&) = delete;
    TrackWriter& operator=(const TrackWriter&) = delete;

    void append(AudioBuffer buffer);
    void drain();

    // The RMS of the last buffer processed, for the level meter; any thread.
    float lastLevel() const { return lastLevel_.load(); }
    // Frames in the track so far, silence included; any thread.
    std::int64_t framesWritten() const { return framesWritten_.load(); }
    const QString& label() const { return label_; }
    // Whether a write failed and the track stopped; any thread.
    bool failed() const { return failed_.load(); }

private:
    class Converter;
    void process(const AudioBuffer& buffer);
    // False once the track has stopped.
    bool writeSilence(std::int64_t frames);
    bool writeFrames(const float* samples, std::int64_t frames);
    void fail(const TrackWriteError& error);

    std::unique_ptr<TrackSink> sink_;
    const double startSeconds_;
    const QString label_;
    std::unique_ptr<Converter> converter_;
    const OnFailure onFailure_;
    std::atomic<bool> failed_{false};
    std::atomic<std::int64_t> framesWritten_{0};
    std::atomic<float> lastLevel_{0};
    // Last, so that it goes first: its thread uses everything above.
    std::unique_ptr<SerialQueue> queue_;
};
