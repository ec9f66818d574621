// The AAC encoder and the MPEG-4 container, in a module of their own: FFmpeg's codec and container libraries
// bring a hundred more libraries with them, which the program loads only when a recording is first mixed.
#include "app/packages/aurivox/linux/aac_output.h"

#include <QFile>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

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

// The AAC encoder and the container, fed with mono float samples of any count.
class AacFile final : public AacOutput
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
    void open(const QString& namedAs) override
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
        encoder_->sample_rate = kAacSampleRate;
        encoder_->bit_rate = kAacBitRate;
        av_channel_layout_default(&encoder_->ch_layout, 1);
        encoder_->time_base = AVRational{1, kAacSampleRate};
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

    ~AacFile() override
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

    void write(const float* samples, std::int64_t count) override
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
    void finish() override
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
        // FFmpeg passes a system error on as its negated number (its own codes are tags, far beyond): a full disk
        // stays known as such to whoever handles the failure.
        if (code < 0 && code > -4096)
            throw std::system_error(AVUNERROR(code), std::generic_category(), text);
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

extern "C" __attribute__((visibility("default"))) AacOutput* aurivox_aac_output(const QString& path)
{
    return new AacFile(path);
}
