#include "app/packages/aurivox/linux/mixdown.h"

#include "app/packages/aurivox/linux/aac_output.h"
#include "app/packages/aurivox/linux/capture_error.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

static_assert(Mixdown::sampleRate == kAacSampleRate && Mixdown::bitRate == kAacBitRate);

namespace {

struct SndFileCloser
{
    void operator()(SNDFILE* file) const { sf_close(file); }
};
using Track = std::unique_ptr<SNDFILE, SndFileCloser>;

struct OpenTrack
{
    Track file;
    std::int64_t frames = 0;
};

std::uint64_t bigEndian(const unsigned char* from, int bytes)
{
    std::uint64_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value = value << 8 | from[i];
    return value;
}

// A CAF track whose last frames never reached the disk (the power went while it recorded) can keep a length in its
// header that runs past the end of the file, since the header is brought up to date after every write; the
// sound-file library refuses such a file. Its data chunk is cut to the whole frames that are there, so that the
// recording is recovered up to them. False when the file is no such track.
bool fitDataChunkToFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    const qint64 size = file.size();
    unsigned char chunk[12];
    if (file.read(reinterpret_cast<char*>(chunk), 8) != 8 || std::memcmp(chunk, "caff", 4) != 0)
        return false;
    std::uint64_t bytesPerPacket = 0;
    qint64 at = 8;
    while (at <= size - 12) {
        if (!file.seek(at) || file.read(reinterpret_cast<char*>(chunk), 12) != 12)
            return false;
        const std::uint64_t length = bigEndian(chunk + 4, 8);
        const qint64 body = at + 12;
        if (std::memcmp(chunk, "desc", 4) == 0) {
            unsigned char desc[32];
            if (length < sizeof desc || file.read(reinterpret_cast<char*>(desc), sizeof desc) != qint64(sizeof desc))
                return false;
            bytesPerPacket = bigEndian(desc + 16, 4);
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            // The data chunk begins with a count of edits, then the frames.
            const qint64 there = size - body;
            if (bytesPerPacket == 0 || there < 4 || length <= std::uint64_t(there))
                return false;
            const std::uint64_t fitted = 4 + std::uint64_t(there - 4) / bytesPerPacket * bytesPerPacket;
            unsigned char field[8];
            for (int i = 7; i >= 0; --i)
                field[7 - i] = static_cast<unsigned char>(fitted >> (8 * i));
            return file.seek(at + 4) && file.write(reinterpret_cast<const char*>(field), sizeof field) == qint64(sizeof field)
                   && file.flush();
        }
        if (length > std::uint64_t(size - body))
            return false;
        at = body + qint64(length);
    }
    return false;
}

// A track that is missing, is no sound file, or is not one of ours (mono) counts as absent. One that is there but
// cannot be opened for now (no file may be opened, the disk does not answer) is a failure: taken for no track, it
// would be removed as a recording without a frame.
OpenTrack openTrack(const QString& path)
{
    SF_INFO info{};
    Track file(sf_open(QFile::encodeName(path).constData(), SFM_READ, &info));
    if (!file && sf_error(nullptr) == SF_ERR_MALFORMED_FILE && fitDataChunkToFile(path)) {
        info = {};
        file.reset(sf_open(QFile::encodeName(path).constData(), SFM_READ, &info));
    }
    if (!file && sf_error(nullptr) == SF_ERR_SYSTEM && QFileInfo::exists(path))
        throw std::runtime_error("cannot read the track " + path.toStdString() + ": " + sf_strerror(nullptr));
    if (!file || info.channels != 1)
        return {};
    return {std::move(file), info.frames};
}

// The recording is for its user alone. The file is made here with that mode, since the encoder's library
// creates by the umask; it keeps the mode when the library opens it again.
void createPrivate(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0 || ::fchmod(fd, 0600) != 0) {
        const int cause = errno;
        if (fd >= 0)
            ::close(fd);
        throw std::system_error(cause, std::generic_category(), "cannot create the recording " + path.toStdString());
    }
    ::close(fd);
}

// The tracks are removed once the mix returns: a recording that may not be on the disk fails it, so they stay. A file
// system that offers no sync at all (EINVAL) is taken as it is.
void syncPath(const QString& path, int flags, const QString& outputPath)
{
    const int fd = ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC);
    const int result = fd >= 0 ? ::fsync(fd) : -1;
    const int cause = errno;
    if (fd >= 0)
        ::close(fd);
    if (result != 0 && cause != EINVAL)
        throw std::system_error(cause, std::generic_category(),
                                "cannot bring the recording " + outputPath.toStdString() + " onto the disk");
}

} // namespace

std::int64_t Mixdown::read(SNDFILE* file, float* into, std::int64_t capacity, std::int64_t limit)
{
    if (!file)
        return 0;
    SF_INFO info{};
    sf_command(file, SFC_GET_CURRENT_SF_INFO, &info, sizeof info);
    const sf_count_t position = sf_seek(file, 0, SEEK_CUR);
    const std::int64_t remaining = info.frames - std::max<sf_count_t>(position, 0);
    if (remaining < 1)
        return 0;
    const std::int64_t n = std::min(std::min(limit >= 0 ? limit : capacity, remaining), capacity);
    const sf_count_t got = sf_readf_float(file, into, n);
    // The length was checked against the file when it was opened: fewer frames mean the disk failed or the file
    // was cut under the mix, and a mix that went on would lose the rest of the recording.
    if (sf_error(file) != SF_ERR_NO_ERROR)
        throw std::runtime_error(sf_strerror(file));
    if (got < n)
        throw std::runtime_error("the track ends " + std::to_string(remaining - std::max<sf_count_t>(got, 0))
                                 + " frames before the length in its header");
    return got;
}

float Mixdown::scanPeak(SNDFILE* system, SNDFILE* mic)
{
    for (SNDFILE* file : {system, mic}) {
        if (file)
            sf_seek(file, 0, SEEK_SET);
    }
    std::vector<float> s(chunkFrames);
    std::vector<float> m(chunkFrames);
    float peak = 0;
    for (;;) {
        const std::int64_t ns = read(system, s.data(), chunkFrames);
        const std::int64_t nm = read(mic, m.data(), chunkFrames);
        const std::int64_t n = std::max(ns, nm);
        if (n == 0)
            break;
        for (std::int64_t i = 0; i < n; ++i) {
            const float sum = (i < ns ? s[i] : 0.0f) + (i < nm ? m[i] : 0.0f);
            peak = std::max(peak, std::fabs(sum));
        }
    }
    return peak;
}

QString Mixdown::partialPath(const QString& outputPath)
{
    return outputPath + QStringLiteral(".part");
}

void Mixdown::mix(const QString& systemPath, const QString& micPath, const QString& outputPath)
{
    OpenTrack system = openTrack(systemPath);
    OpenTrack mic = openTrack(micPath);
    if (!system.file && !mic.file)
        throw CaptureError(CaptureError::notRecording);
    const std::int64_t total = std::max(system.frames, mic.frames);
    if (total < 1)
        throw CaptureError(CaptureError::notRecording);

    // A track that cannot be read to its end fails the mix: the tracks stay, and the recording with them.
    const auto unreadable = [&](const std::exception& e) {
        return std::runtime_error("cannot read the tracks " + systemPath.toStdString() + " and " + micPath.toStdString()
                                  + ": " + e.what());
    };
    float peak = 0;
    try {
        peak = scanPeak(system.file.get(), mic.file.get());
    } catch (const std::runtime_error& e) {
        throw unreadable(e);
    }
    const float gain = peak > 0 ? std::min(0.9f / peak, 4.0f) : 1.0f;
    for (SNDFILE* file : {system.file.get(), mic.file.get()}) {
        if (file)
            sf_seek(file, 0, SEEK_SET);
    }

    const QString partial = partialPath(outputPath);
    try {
        createPrivate(partial);
        const std::unique_ptr<AacOutput> out = openAacOutput(partial);
        out->open(outputPath);
        std::vector<float> s(chunkFrames);
        std::vector<float> m(chunkFrames);
        std::vector<float> mixed(chunkFrames);
        std::int64_t done = 0;
        while (done < total) {
            const std::int64_t chunk = std::min(total - done, chunkFrames);
            std::int64_t ns = 0;
            std::int64_t nm = 0;
            try {
                ns = read(system.file.get(), s.data(), chunkFrames, chunk);
                nm = read(mic.file.get(), m.data(), chunkFrames, chunk);
            } catch (const std::runtime_error& e) {
                throw unreadable(e);
            }
            const std::int64_t n = std::max(ns, nm);
            if (n == 0)
                throw unreadable(std::runtime_error("the tracks could not be read from their start again"));
            for (std::int64_t i = 0; i < n; ++i) {
                const float sum = (i < ns ? s[i] : 0.0f) + (i < nm ? m[i] : 0.0f);
                mixed[i] = std::clamp(gain * sum, -1.0f, 1.0f);
            }
            out->write(mixed.data(), n);
            done += n;
        }
        out->finish();
    } catch (...) {
        QFile::remove(partial);
        throw;
    }

    // The mixed file is about to become the only copy of the recording: on disk before it takes its name.
    try {
        syncPath(partial, O_RDONLY, outputPath);
    } catch (...) {
        QFile::remove(partial);
        throw;
    }
    if (::rename(QFile::encodeName(partial).constData(), QFile::encodeName(outputPath).constData()) != 0) {
        const int cause = errno;
        QFile::remove(partial);
        throw std::system_error(cause, std::generic_category(),
                                "cannot name the recording " + outputPath.toStdString());
    }
    syncPath(QFileInfo(outputPath).absolutePath(), O_RDONLY | O_DIRECTORY, outputPath);
}
