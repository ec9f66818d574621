// The mixdown as a program, for whole-process comparisons (bench/mixdown_vs_ffmpeg.sh):
//   mixdown_run gen SECONDS TRACK.caf SEED   writes a track of noise and tone, as the track writer does
//   mixdown_run mix SYSTEM.caf MIC.caf OUT.m4a
#include "app/packages/aurivox/linux/mixdown.h"

#include <QFile>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <numbers>
#include <random>
#include <vector>

#include <sndfile.h>

namespace {

int generate(double seconds, const char* path, unsigned seed)
{
    SF_INFO info{};
    info.samplerate = 16000;
    info.channels = 1;
    info.format = SF_FORMAT_CAF | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(path, SFM_WRITE, &info);
    if (!file) {
        std::fprintf(stderr, "%s\n", sf_strerror(nullptr));
        return 1;
    }
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> noise(-0.2f, 0.2f);
    const auto total = static_cast<std::int64_t>(seconds * 16000);
    std::vector<float> chunk(16000);
    for (std::int64_t done = 0; done < total;) {
        const std::int64_t n = std::min<std::int64_t>(total - done, 16000);
        for (std::int64_t i = 0; i < n; ++i) {
            const double t = double(done + i) / 16000;
            // Speech-like: a tone whose loudness swells and fades every few seconds, over noise.
            chunk[i] = noise(random) + static_cast<float>(0.3 * std::sin(t * 0.7) * std::sin(2 * std::numbers::pi * (180 + seed * 40) * t));
        }
        sf_writef_float(file, chunk.data(), n);
        done += n;
    }
    sf_close(file);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 5 && std::strcmp(argv[1], "gen") == 0)
        return generate(std::atof(argv[2]), argv[3], static_cast<unsigned>(std::atoi(argv[4])));
    if (argc == 5 && std::strcmp(argv[1], "mix") == 0) {
        try {
            Mixdown::mix(QFile::decodeName(argv[2]), QFile::decodeName(argv[3]), QFile::decodeName(argv[4]));
            return 0;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
            return 1;
        }
    }
    std::fprintf(stderr, "usage: mixdown_run gen SECONDS TRACK.caf SEED | mix SYSTEM.caf MIC.caf OUT.m4a\n");
    return 2;
}
