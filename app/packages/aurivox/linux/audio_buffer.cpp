#include "app/packages/aurivox/linux/audio_buffer.h"


AudioBuffer AudioBuffer::copyOf(const AudioFormat& format, const void* frames, std::int64_t frameCount, double time)
{
    AudioBuffer buffer;
    buffer.format = format;
    buffer.time = time;
    if (frames && frameCount > 0 && format.bytesPerFrame() > 0) {
        // Copied in one pass: a buffer sized first would be filled with zeros only to be overwritten, and a
        // recording copies every block of both sides.
        const auto* bytes = static_cast<const std::byte*>(frames);
        buffer.data.assign(bytes, bytes + static_cast<std::size_t>(frameCount) * static_cast<std::size_t>(format.bytesPerFrame()));
    }
    return buffer;
}

AudioBuffer AudioBuffer::fromFloats(const std::vector<float>& interleaved, int sampleRate, int channels, double time)
{
    const AudioFormat format{SampleFormat::float32, sampleRate, channels};
    return copyOf(format, interleaved.data(), channels > 0 ? static_cast<std::int64_t>(interleaved.size()) / channels : 0, time);
}

AudioBuffer AudioBuffer::fromS16(const std::vector<std::int16_t>& interleaved, int sampleRate, int channels, double time)
{
    const AudioFormat format{SampleFormat::s16, sampleRate, channels};
    return copyOf(format, interleaved.data(), channels > 0 ? static_cast<std::int64_t>(interleaved.size()) / channels : 0, time);
}
