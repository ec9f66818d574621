#pragma once

#include <QString>

#include <cstdint>
#include <memory>

inline constexpr int kAacSampleRate = 16000;
inline constexpr int kAacBitRate = 32000;

// A compressed audio file being written: AAC, 16 kHz mono at 32 kbit/s, fed with mono float samples of any count.
// Failures throw std::runtime_error; a file given up half-way is released by the destructor.
class AacOutput
{
public:
    virtual ~AacOutput() = default;
    // Creates the file at the path it was made for, in the container that namedAs's extension selects.
    virtual void open(const QString& namedAs) = 0;
    virtual void write(const float* samples, std::int64_t count) = 0;
    // Encodes what is left, ends the stream and closes the file.
    virtual void finish() = 0;
};

// A new output at path. The encoder lives in a module beside this library, loaded at the first call, so that
// starting the program does not load FFmpeg's codec and container libraries. Throws std::runtime_error when the
// module cannot be loaded.
std::unique_ptr<AacOutput> openAacOutput(const QString& path);
// Loads the module on a worker thread and returns at once: a recording that starts calls it, so that its mixdown
// finds the encoder loaded. A failure is left for openAacOutput to report.
void preloadAacOutput();
