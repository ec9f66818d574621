#include "app/packages/aurivox/linux/track_writer.h"

#include "app/packages/aurivox/linux/serial_queue.h"

#include <QDebug>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <vector>

#include <fcntl.h>
#include <sndfile.h>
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

struct CafTrackSink::SndFile
{
    SNDFILE* handle = nullptr;
};

CafTrackSink::CafTrackSink(const QString& path) : file_(std::make_unique<SndFile>())
{
    SF_INFO info{};
    info.samplerate = TrackWriter::sampleRate;
    info.channels = 1;
    info.format = SF_FORMAT_CAF | SF_FORMAT_FLOAT;
    // Opened here rather than by name, so that the file is private from its first byte on (an older file
    // that is replaced keeps its inode, hence the explicit mode).
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        throw std::runtime_error(std::string("cannot create the track ") + path.toStdString() + ": " + std::strerror(errno));
    ::fchmod(fd, 0600);
    // The library owns the descriptor from here on, and closes it also when it fails.
    file_->handle = sf_open_fd(fd, SFM_WRITE, &info, SF_TRUE);
    if (!file_->handle)
        throw std::runtime_error(std::string("cannot create the track ") + path.toStdString() + ": " + sf_strerror(nullptr));
    // The header then tells the frames written so far at every moment, not only after a clean close.
    sf_command(file_->handle, SFC_SET_UPDATE_HEADER_AUTO, nullptr, SF_TRUE);
}

CafTrackSink::~CafTrackSink()
{
    if (file_->handle)
        sf_close(file_->handle);
}

std::int64_t CafTrackSink::write(const float* samples, std::int64_t frames, TrackWriteError& error)
{
    errno = 0;
    const sf_count_t written = sf_writef_float(file_->handle, samples, frames);
    if (written < frames) {
        // The library keeps the system's reason only as text, in the user's language: errno tells a full
        // disk apart.
        const int cause = errno;
        error.noSpace = cause == ENOSPC || cause == EDQUOT;
        error.reason = sf_strerror(file_->handle);
    }
    return std::max<std::int64_t>(written, 0);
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
