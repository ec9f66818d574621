// A process that records a track until it is killed: it appends one buffer of 1600 frames at a time,
// waits until the buffer is in the file, and then tells its parent how many frames the track holds.
// Frame k holds the value (k % 16000) / 16000, so a reader can tell every frame apart from silence
// and from garbage.
#include "app/packages/aurivox/linux/track_writer.h"

#include <cstdio>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: track_writer_child TRACK.caf\n");
        return 2;
    }
    const double start = 1000.0;
    auto writer = TrackWriter::create(QString::fromLocal8Bit(argv[1]), start, "mic");
    const std::int64_t per = 1600;
    std::vector<float> samples(per);
    for (std::int64_t frame = 0;; frame += per) {
        for (std::int64_t i = 0; i < per; ++i)
            samples[i] = static_cast<float>((frame + i) % 16000) / 16000.0f;
        writer->append(AudioBuffer::fromFloats(samples, TrackWriter::sampleRate, 1, start + (double(frame) + 0.5) / 16000));
        writer->drain();
        std::printf("%lld\n", static_cast<long long>(writer->framesWritten()));
        std::fflush(stdout);
    }
}
