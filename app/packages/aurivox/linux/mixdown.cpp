#include "mixdown.h"

#include "capture_error.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
}

namespace {

std::string avError(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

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

// A track that cannot be opened, or that is not one of ours (mono), counts as absent.
OpenTrack openTrack(const QString& path)
{
    SF_INFO info{};
    Track file(sf_open(QFile::encodeName(path).constData(), SFM_READ, &info));
    if (!file || info.channels != 1)
        return {};
    return {std::move(file), info.frames};
}

void syncPath(const QString& path, int flags)
{
    const int fd = ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// The AAC encoder and the container, fed with mono float samples of any count.
class AacFile
{
public:
    explicit AacFile(const QString& path) : path_(path)
    {
        // The encoder's statistics and the muxer's remarks on the temporary name are no news for the
        // system log; failures reach it as exceptions.
        static std::once_flag quiet;
        std::call_once(quiet, [] { av_log_set_level(AV_LOG_ERROR); });
    }

    // Creates the file, in the container that namedAs's extension selects. The destructor releases
    // whatever was made before a failure.
    void open(const QString& namedAs)
    {
        const QByteArray name = QFile::encodeName(path_);
        const AVOutputFormat* container = av_guess_format(nullptr, QFile::encodeName(namedAs).constData(), nullptr);
        if (!container)
            fail("no container for this file name", 0);
        check(avformat_alloc_output_context2(&format_, container, nullptr, name.constData()), "cannot make the container");

        const AVCodec* codec = avcodec_find_encoder_by_name("aac");
        if (!codec)
            fail("no AAC encoder", 0);
        encoder_ = avcodec_alloc_context3(codec);
        if (!encoder_)
            fail("cannot make the encoder", AVERROR(ENOMEM));
        encoder_->sample_fmt = AV_SAMPLE_FMT_FLTP;
        encoder_->sample_rate = Mixdown::sampleRate;
        encoder_->bit_rate = Mixdown::bitRate;
        av_channel_layout_default(&encoder_->ch_layout, 1);
        encoder_->time_base = AVRational{1, Mixdown::sampleRate};
        if (format_->oformat->flags & AVFMT_GLOBALHEADER)
            encoder_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        check(avcodec_open2(encoder_, codec, nullptr), "cannot open the encoder");

        stream_ = avformat_new_stream(format_, nullptr);
        if (!stream_)
            fail("cannot add the audio stream", AVERROR(ENOMEM));
        stream_->time_base = encoder_->time_base;
        check(avcodec_parameters_from_context(stream_->codecpar, encoder_), "cannot describe the audio stream");

        check(avio_open(&format_->pb, name.constData(), AVIO_FLAG_WRITE), "cannot create the file");
        check(avformat_write_header(format_, nullptr), "cannot write the file header");

        frame_ = av_frame_alloc();
        packet_ = av_packet_alloc();
        if (!frame_ || !packet_)
            fail("out of memory", AVERROR(ENOMEM));
        frameSize_ = encoder_->frame_size > 0 ? encoder_->frame_size : 1024;
        pending_.reserve(static_cast<std::size_t>(frameSize_));
    }

    ~AacFile()
    {
        av_packet_free(&packet_);
        av_frame_free(&frame_);
        avcodec_free_context(&encoder_);
        if (format_) {
            if (format_->pb)
                avio_closep(&format_->pb);
            avformat_free_context(format_);
        }
    }

    AacFile(const AacFile&) = delete;
    AacFile& operator=(const AacFile&) = delete;

    void write(const float* samples, std::int64_t count)
    {
        while (count > 0) {
            const auto room = static_cast<std::int64_t>(frameSize_) - static_cast<std::int64_t>(pending_.size());
            const std::int64_t n = std::min(room, count);
            pending_.insert(pending_.end(), samples, samples + n);
            samples += n;
            count -= n;
            if (static_cast<int>(pending_.size()) == frameSize_)
                encodePending();
        }
    }

    // Encodes what is left, ends the stream and closes the file.
    void finish()
    {
        if (!pending_.empty())
            encodePending();
        check(avcodec_send_frame(encoder_, nullptr), "cannot end the audio stream");
        receivePackets();
        check(av_write_trailer(format_), "cannot finish the file");
        check(avio_closep(&format_->pb), "cannot close the file");
    }

private:
    [[noreturn]] void fail(const char* what, int code) const
    {
        std::string text = std::string(what) + " (" + path_.toStdString() + ")";
        if (code < 0)
            text += ": " + avError(code);
        throw std::runtime_error(text);
    }

    void check(int result, const char* what) const
    {
        if (result < 0)
            fail(what, result);
    }

    void encodePending()
    {
        frame_->nb_samples = static_cast<int>(pending_.size());
        frame_->format = encoder_->sample_fmt;
        frame_->sample_rate = encoder_->sample_rate;
        check(av_channel_layout_copy(&frame_->ch_layout, &encoder_->ch_layout), "cannot describe a frame");
        check(av_frame_get_buffer(frame_, 0), "out of memory");
        std::copy(pending_.begin(), pending_.end(), reinterpret_cast<float*>(frame_->data[0]));
        frame_->pts = samplesSent_;
        samplesSent_ += frame_->nb_samples;
        pending_.clear();
        const int sent = avcodec_send_frame(encoder_, frame_);
        av_frame_unref(frame_);
        check(sent, "cannot encode");
        receivePackets();
    }

    void receivePackets()
    {
        for (;;) {
            const int result = avcodec_receive_packet(encoder_, packet_);
            if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
                return;
            check(result, "cannot encode");
            av_packet_rescale_ts(packet_, encoder_->time_base, stream_->time_base);
            packet_->stream_index = stream_->index;
            check(av_interleaved_write_frame(format_, packet_), "cannot write to the file");
        }
    }

    QString path_;
    AVFormatContext* format_ = nullptr;
    AVCodecContext* encoder_ = nullptr;
    AVStream* stream_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVPacket* packet_ = nullptr;
    int frameSize_ = 1024;
    std::int64_t samplesSent_ = 0;
    std::vector<float> pending_;
};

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
    const std::int64_t n = std::min(limit >= 0 ? limit : capacity, remaining);
    const sf_count_t got = sf_readf_float(file, into, std::min(n, capacity));
    if (got <= 0 && sf_error(file) != SF_ERR_NO_ERROR) {
        qWarning().noquote() << QStringLiteral("[Tessaline] mixdown read failed: ") + QString::fromUtf8(sf_strerror(file));
        return 0;
    }
    return std::max<sf_count_t>(got, 0);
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

    const float peak = scanPeak(system.file.get(), mic.file.get());
    const float gain = peak > 0 ? std::min(0.9f / peak, 4.0f) : 1.0f;
    for (SNDFILE* file : {system.file.get(), mic.file.get()}) {
        if (file)
            sf_seek(file, 0, SEEK_SET);
    }

    const QString partial = partialPath(outputPath);
    try {
        AacFile out(partial);
        out.open(outputPath);
        std::vector<float> s(chunkFrames);
        std::vector<float> m(chunkFrames);
        std::vector<float> mixed(chunkFrames);
        std::int64_t done = 0;
        while (done < total) {
            const std::int64_t chunk = std::min(total - done, chunkFrames);
            const std::int64_t ns = read(system.file.get(), s.data(), chunkFrames, chunk);
            const std::int64_t nm = read(mic.file.get(), m.data(), chunkFrames, chunk);
            const std::int64_t n = std::max(ns, nm);
            if (n == 0)
                break; // both tracks failed to read: the mix ends short
            for (std::int64_t i = 0; i < n; ++i) {
                const float sum = (i < ns ? s[i] : 0.0f) + (i < nm ? m[i] : 0.0f);
                mixed[i] = std::clamp(gain * sum, -1.0f, 1.0f);
            }
            out.write(mixed.data(), n);
            done += n;
        }
        out.finish();
    } catch (...) {
        QFile::remove(partial);
        throw;
    }

    // The mixed file is about to become the only copy of the recording: on disk before it takes its name.
    syncPath(partial, O_RDONLY);
    if (::rename(QFile::encodeName(partial).constData(), QFile::encodeName(outputPath).constData()) != 0) {
        const std::string reason = std::strerror(errno);
        QFile::remove(partial);
        throw std::runtime_error("cannot name the recording " + outputPath.toStdString() + ": " + reason);
    }
    syncPath(QFileInfo(outputPath).absolutePath(), O_RDONLY | O_DIRECTORY);
}
