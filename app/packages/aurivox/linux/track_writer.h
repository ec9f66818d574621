#pragma once

#include "app/packages/aurivox/linux/audio_buffer.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

class SerialQueue;

// Where a track's frames go: 32-bit float, 16 kHz, mono.
class TrackSink
{
public:
    virtual ~TrackSink() = default;
    // Appends frames; answers how many were written, and sets `error` when that is fewer than asked.
    virtual std::int64_t write(const float* samples, std::int64_t frames, std::string& error) = 0;
};

// A CAF file of 32-bit float, 16 kHz, mono whose header is brought up to date after every write, so a
// track whose process dies mid-recording still reads back with every frame written before.
class CafTrackSink final : public TrackSink
{
public:
    // Creates (or replaces) the file. Throws std::runtime_error with the reason when it cannot.
    explicit CafTrackSink(const QString& path);
    ~CafTrackSink() override;
    CafTrackSink(const CafTrackSink&) = delete;
    CafTrackSink& operator=(const CafTrackSink&) = delete;

    std::int64_t write(const float* samples, std::int64_t frames, std::string& error) override;

private:
    struct SndFile;
    std::unique_ptr<SndFile> file_;
};

// Writes one source of a recording (the computer's audio or the microphone) into a track: converts
// every buffer to 32-bit float, 16 kHz, mono and places it at the frame that its time gives, counted
// from the recording's start, so that two tracks line up sample for sample. Gaps and overlaps of up to
// 1600 frames (100 ms) are written as they come; a larger gap is filled with silence, a larger overlap
// is cut from the front of the buffer.
//
// Threads: append() may be called from any thread and only hands the buffer to the writer's own serial
// queue; conversion, placement and writes happen there, one buffer at a time in the order of the calls.
// drain() waits for everything handed over so far. Destroying the writer drops the buffers not yet
// processed and closes the track, so drain first.
class TrackWriter final
{
public:
    static constexpr int sampleRate = 16000;
    static constexpr std::int64_t gapToleranceFrames = 1600;
    static constexpr std::int64_t silenceChunkFrames = 8192;

    // A writer into a new CAF track at path (an existing file is replaced). `startSeconds` is the
    // recording's start on CLOCK_MONOTONIC; frame 0 belongs to it. `label` names the source ("system",
    // "mic"). Throws std::runtime_error with the reason when the file cannot be created.
    static std::unique_ptr<TrackWriter> create(const QString& path, double startSeconds, const QString& label);

    TrackWriter(std::unique_ptr<TrackSink> sink, double startSeconds, const QString& label);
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

private:
    class Converter;
    void process(const AudioBuffer& buffer);
    void writeSilence(std::int64_t frames);
    void writeFrames(const float* samples, std::int64_t frames);

    std::unique_ptr<TrackSink> sink_;
    const double startSeconds_;
    const QString label_;
    std::unique_ptr<Converter> converter_;
    std::atomic<std::int64_t> framesWritten_{0};
    std::atomic<float> lastLevel_{0};
    // Last, so that it goes first: its thread uses everything above.
    std::unique_ptr<SerialQueue> queue_;
};
