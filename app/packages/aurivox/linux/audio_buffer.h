#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The sample formats that capture delivers: interleaved 32-bit float or signed 16-bit, native byte order.
enum class SampleFormat { float32, s16 };

struct AudioFormat
{
    SampleFormat sampleFormat = SampleFormat::float32;
    int sampleRate = 0;
    int channels = 0;

    int bytesPerFrame() const { return channels * (sampleFormat == SampleFormat::float32 ? 4 : 2); }
    bool isValid() const { return sampleRate > 0 && channels > 0; }
    friend bool operator==(const AudioFormat&, const AudioFormat&) = default;
};

// One buffer of captured sound: interleaved frames in `format`, and the CLOCK_MONOTONIC time of its first
// frame in seconds (capture stamps it as now minus the stream's latency; pulse::monotonicSeconds() reads
// the same clock).
struct AudioBuffer
{
    AudioFormat format;
    std::vector<std::byte> data;
    double time = 0;

    std::int64_t frames() const
    {
        const int bytes = format.bytesPerFrame();
        return bytes > 0 ? static_cast<std::int64_t>(data.size()) / bytes : 0;
    }

    // Copies `frames` interleaved frames of `format` from memory that capture owns (a peeked fragment).
    static AudioBuffer copyOf(const AudioFormat& format, const void* frames, std::int64_t frameCount, double time);
    static AudioBuffer fromFloats(const std::vector<float>& interleaved, int sampleRate, int channels, double time);
    static AudioBuffer fromS16(const std::vector<std::int16_t>& interleaved, int sampleRate, int channels, double time);
};
