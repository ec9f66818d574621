#pragma once

#include <QString>

#include <cstdint>

#include <sndfile.h>

// Turns the two tracks of a finished recording into the one compressed file that the app asked for:
// the sum of both, lifted or lowered by one gain so that its loudest sample lands at 0.9 of full scale
// (lifting at most fourfold), clipped to full scale, as AAC at 16 kHz mono and 32 kbit/s in the container
// that the output's extension names (m4a: MPEG-4 audio). Reads the tracks twice in chunks, so memory
// stays flat whatever the length of the recording.
class Mixdown final
{
public:
    Mixdown() = delete;

    static constexpr std::int64_t chunkFrames = 16384;
    static constexpr int sampleRate = 16000;
    static constexpr int bitRate = 32000;

    // Mixes the tracks at systemPath and micPath (either may be missing) into outputPath. The mix is
    // written under a temporary name beside the output and takes the output's name only once complete,
    // so a mix that dies half-way never leaves a truncated recording behind. The tracks are left alone, but for the
    // length in the header of one whose last frames never reached the disk, which is cut to the frames there.
    // Throws CaptureError::notRecording when neither track holds a frame, std::runtime_error when a track that
    // is there cannot be read to its end or the output cannot be written or brought onto the disk; a failure of the
    // output whose cause the system names (a full disk) is a std::system_error with that cause.
    static void mix(const QString& systemPath, const QString& micPath, const QString& outputPath);

    // The largest absolute value of the sum of both tracks (nullptr for a missing one), from their start. Throws as
    // read() does.
    static float scanPeak(SNDFILE* system, SNDFILE* mic);

    // Reads the next frames of a mono track into `into` (capacity frames; at most limit when limit >= 0)
    // and answers how many it read: 0 at the end or for a missing track. Throws std::runtime_error with the reason
    // when the read fails or the track ends before the length in its header.
    static std::int64_t read(SNDFILE* file, float* into, std::int64_t capacity, std::int64_t limit = -1);

    // Where a mix for outputPath is written until it is complete.
    static QString partialPath(const QString& outputPath);
};
