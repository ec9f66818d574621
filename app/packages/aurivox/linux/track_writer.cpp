#include "app/packages/aurivox/linux/track_writer.h"

#include "app/packages/aurivox/linux/serial_queue.h"

#include <QDebug>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libswresample/swresample.h>
}

namespace {

const AudioFormat trackFormat{SampleFormat::float32, TrackWriter::sampleRate, 1};

QString avError(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}

void logLine(const QString& line)
{
    qWarning().noquote() << QStringLiteral("[Tessaline] ") + line;
}

float rms(const std::vector<float>& samples)
{
    if (samples.empty())
        return 0;
    float sum = 0;
    for (float s : samples)
        sum += s * s;
    return std::sqrt(sum / static_cast<float>(samples.size()));
}

} // namespace

// ---------------------------------------------------------------------------------------------------------

namespace caf {

// The file's layout: the file header, the description of its sound (32-bit float, big-endian, as audio
// programs write CAF by default), then the data chunk, whose length field is brought up to date after each
// write, and the frames.
constexpr std::size_t kDescOffset = 8;
constexpr std::size_t kDataSizeOffset = kDescOffset + 12 + 32 + 4;
constexpr std::size_t kDataOffset = kDataSizeOffset + 8 + 4;

void putBigEndian(unsigned char* to, std::uint64_t value, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i, value >>= 8)
        to[i] = static_cast<unsigned char>(value & 0xff);
}

std::vector<unsigned char> header()
{
    std::vector<unsigned char> h(kDataOffset, 0);
    std::memcpy(h.data(), "caff", 4);
    putBigEndian(h.data() + 4, 1, 2); // version 1, no flags
    unsigned char* desc = h.data() + kDescOffset;
    std::memcpy(desc, "desc", 4);
    putBigEndian(desc + 4, 32, 8);
    double rate = TrackWriter::sampleRate;
    std::uint64_t rateBits = 0;
    std::memcpy(&rateBits, &rate, sizeof rate);
    putBigEndian(desc + 12, rateBits, 8);
    std::memcpy(desc + 20, "lpcm", 4);
    putBigEndian(desc + 24, 1, 4);  // floating point, big-endian
    putBigEndian(desc + 28, 4, 4);  // bytes per packet
    putBigEndian(desc + 32, 1, 4);  // frames per packet
    putBigEndian(desc + 36, 1, 4);  // channels
    putBigEndian(desc + 40, 32, 4); // bits per channel
    unsigned char* data = h.data() + kDataSizeOffset - 4;
    std::memcpy(data, "data", 4);
    putBigEndian(data + 4, 4, 8); // the edit count alone, no frames yet
    return h;
}

// Writes all of `bytes` at `offset`; answers how many reached the file (fewer when the write failed, with
// errno telling why).
std::size_t writeAt(int fd, const unsigned char* bytes, std::size_t size, off_t offset)
{
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pwrite(fd, bytes + done, size - done, offset + off_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = ENOSPC;
            break;
        }
        done += std::size_t(n);
    }
    return done;
}

} // namespace caf

CafTrackSink::CafTrackSink(const QString& path)
{
    // Opened with an explicit mode, so that the file is private from its first byte on (an older file that
    // is replaced keeps its inode, hence the chmod).
    fd_ = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd_ < 0)
        throw std::runtime_error(std::string("cannot create the track ") + path.toStdString() + ": " + std::strerror(errno));
    ::fchmod(fd_, 0600);
    const std::vector<unsigned char> header = caf::header();
    if (caf::writeAt(fd_, header.data(), header.size(), 0) < header.size()) {
        const std::string why = std::strerror(errno);
        ::close(fd_);
        throw std::runtime_error(std::string("cannot create the track ") + path.toStdString() + ": " + why);
    }
}

CafTrackSink::~CafTrackSink()
{
    ::close(fd_);
}

std::int64_t CafTrackSink::write(const float* samples, std::int64_t frames, TrackWriteError& error)
{
    bigEndian_.resize(std::size_t(frames) * 4);
    for (std::int64_t k = 0; k < frames; ++k) {
        std::uint32_t bits = 0;
        std::memcpy(&bits, samples + k, 4);
        caf::putBigEndian(bigEndian_.data() + 4 * k, bits, 4);
    }
    const std::size_t wrote = caf::writeAt(fd_, bigEndian_.data(), bigEndian_.size(), off_t(caf::kDataOffset + dataBytes_));
    const int cause = errno;
    // Only whole frames count, and only once the header says they are there: a process that dies between the
    // two writes leaves a track that reads as it was before this one.
    const std::int64_t whole = std::int64_t(wrote / 4);
    std::int64_t counted = 0;
    if (whole > 0) {
        unsigned char size[8];
        caf::putBigEndian(size, std::uint64_t(4 + dataBytes_ + whole * 4), 8);
        if (caf::writeAt(fd_, size, sizeof size, off_t(caf::kDataSizeOffset)) == sizeof size) {
            dataBytes_ += whole * 4;
            counted = whole;
        }
    }
    if (counted < frames) {
        const int why = wrote < bigEndian_.size() ? cause : errno;
        error.noSpace = why == ENOSPC || why == EDQUOT;
        error.reason = std::strerror(why);
    }
    return counted;
}

// ---------------------------------------------------------------------------------------------------------

// Converts whatever a source delivers to the track format. One resampler serves as long as the source
// format stays the same, so its filter state carries from one buffer to the next.
class TrackWriter::Converter
{
public:
    ~Converter() { swr_free(&context_); }

    // The converted frames; none when the buffer cannot be converted (or gave nothing yet).
    std::vector<float> convert(const AudioBuffer& buffer)
    {
        if (!context_ || !(source_ == buffer.format)) {
            if (!rebuild(buffer.format))
                return {};
        }
        const std::int64_t inFrames = buffer.frames();
        const std::int64_t capacity =
            static_cast<std::int64_t>(static_cast<double>(sampleRate) / buffer.format.sampleRate * static_cast<double>(inFrames)) + 1024;
        std::vector<float> out(static_cast<std::size_t>(std::max<std::int64_t>(capacity, swr_get_out_samples(context_, static_cast<int>(inFrames)))));
        const uint8_t* in[] = {reinterpret_cast<const uint8_t*>(buffer.data.data())};
        uint8_t* outPlanes[] = {reinterpret_cast<uint8_t*>(out.data())};
        const int produced = swr_convert(context_, outPlanes, static_cast<int>(out.size()), in, static_cast<int>(inFrames));
        if (produced < 0) {
            logLine(QStringLiteral("resample failed: ") + avError(produced));
            return {};
        }
        // The resampler may hold a few frames back and hand them over with the next buffer.
        out.resize(static_cast<std::size_t>(produced));
        return out;
    }

private:
    bool rebuild(const AudioFormat& format)
    {
        swr_free(&context_);
        if (!format.isValid())
            return false;
        AVChannelLayout inLayout;
        AVChannelLayout outLayout;
        av_channel_layout_default(&inLayout, format.channels);
        av_channel_layout_default(&outLayout, 1);
        const AVSampleFormat inFormat = format.sampleFormat == SampleFormat::float32 ? AV_SAMPLE_FMT_FLT : AV_SAMPLE_FMT_S16;
        int result = swr_alloc_set_opts2(&context_, &outLayout, AV_SAMPLE_FMT_FLT, sampleRate, &inLayout, inFormat,
                                         format.sampleRate, 0, nullptr);
        if (result >= 0)
            result = swr_init(context_);
        av_channel_layout_uninit(&inLayout);
        av_channel_layout_uninit(&outLayout);
        if (result < 0) {
            swr_free(&context_);
            return false;
        }
        source_ = format;
        return true;
    }

    SwrContext* context_ = nullptr;
    AudioFormat source_;
};

// ---------------------------------------------------------------------------------------------------------

std::unique_ptr<TrackWriter> TrackWriter::create(const QString& path, double startSeconds, const QString& label,
                                                 OnFailure onFailure)
{
    return std::make_unique<TrackWriter>(std::make_unique<CafTrackSink>(path), startSeconds, label, std::move(onFailure));
}

TrackWriter::TrackWriter(std::unique_ptr<TrackSink> sink, double startSeconds, const QString& label, OnFailure onFailure)
    : sink_(std::move(sink))
    , startSeconds_(startSeconds)
    , label_(label)
    , converter_(std::make_unique<Converter>())
    , onFailure_(std::move(onFailure))
    , queue_(std::make_unique<SerialQueue>("track." + label.toStdString()))
{
}

TrackWriter::~TrackWriter()
{
    // Stop the queue before anything that its tasks use goes.
    queue_.reset();
}

void TrackWriter::append(AudioBuffer buffer)
{
    queue_->async([this, buffer = std::move(buffer)] { process(buffer); });
}

void TrackWriter::drain()
{
    queue_->sync();
}

void TrackWriter::process(const AudioBuffer& buffer)
{
    if (failed_)
        return;
    std::vector<float> c;
    if (buffer.format == trackFormat) {
        const auto* samples = reinterpret_cast<const float*>(buffer.data.data());
        c.assign(samples, samples + buffer.frames());
    } else {
        c = converter_->convert(buffer);
    }
    // Nothing to place: the buffer is dropped and the level keeps its value.
    if (c.empty())
        return;
    const auto length = static_cast<std::int64_t>(c.size());

    // Truncated toward zero: the frame where the buffer's first sample belongs.
    const auto expected = static_cast<std::int64_t>((buffer.time - startSeconds_) * sampleRate);

    // Later buffers move by a few milliseconds either way as the capture's timing is brought up to date;
    // that is written as it comes. An empty track has nothing to move against: its first buffer goes
    // exactly where it belongs, or two tracks whose sources began a moment apart would stay that far apart.
    const std::int64_t tolerance = framesWritten_ > 0 ? gapToleranceFrames : 0;
    const std::int64_t gap = expected - framesWritten_;
    if (gap > tolerance && !writeSilence(gap))
        return;

    lastLevel_ = rms(c);

    const std::int64_t overlap = framesWritten_ - expected;
    if (overlap > tolerance) {
        const std::int64_t cut = std::min(overlap, length);
        if (cut < length)
            writeFrames(c.data() + cut, length - cut);
        return;
    }
    writeFrames(c.data(), length);
}

bool TrackWriter::writeSilence(std::int64_t frames)
{
    static const std::vector<float> silence(static_cast<std::size_t>(silenceChunkFrames), 0.0f);
    while (frames > 0) {
        const std::int64_t n = std::min(frames, silenceChunkFrames);
        if (!writeFrames(silence.data(), n))
            return false;
        frames -= n;
    }
    return true;
}

bool TrackWriter::writeFrames(const float* samples, std::int64_t frames)
{
    TrackWriteError error;
    const std::int64_t written = sink_->write(samples, frames, error);
    // Count what really reached the track: that much is in the file, whatever comes next.
    framesWritten_ += written;
    if (written < frames) {
        fail(error);
        return false;
    }
    return true;
}

// A track that goes on after a failed write would have a hole where the user heard nothing amiss: it stops,
// and the owner pauses the recording.
void TrackWriter::fail(const TrackWriteError& error)
{
    failed_ = true;
    lastLevel_ = 0;
    logLine(QStringLiteral("track write failed: ") + QString::fromStdString(error.reason));
    if (onFailure_)
        onFailure_(error);
}
