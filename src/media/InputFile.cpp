#include "media/InputFile.h"

#include "media/AvLog.h"
#include "media/MediaError.h"

#include <cmath>
#include <limits>
#include <vector>

namespace {
// Reads the stream information; with `decodePictures` false the video decoders skip every picture.
int findStreamInfo(AVFormatContext* context, bool decodePictures)
{
    if (decodePictures)
        return avformat_find_stream_info(context, nullptr);
    std::vector<AVDictionary*> options(context->nb_streams, nullptr);
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        if (context->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
            av_dict_set(&options[i], "skip_frame", "all", 0);
    }
    const int result = avformat_find_stream_info(context, options.data());
    for (AVDictionary*& streamOptions : options)
        av_dict_free(&streamOptions);
    return result;
}

bool pictureSizesKnown(const AVFormatContext* context)
{
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const AVCodecParameters* parameters = context->streams[i]->codecpar;
        if (parameters->codec_type == AVMEDIA_TYPE_VIDEO
            && (parameters->width <= 0 || parameters->height <= 0))
            return false;
    }
    return true;
}
} // namespace

InputFile::InputFile(const QString& path, Probe probe)
{
    open(path);
    if (probe == Probe::quick) {
        if (findStreamInfo(m_context.get(), false) >= 0 && pictureSizesKnown(m_context.get()))
            return;
        // Only decoding tells a picture size here (raw or transport streams): read it all again.
        open(path);
    }
    MediaError::check(findStreamInfo(m_context.get(), true), "read stream information");
}

void InputFile::open(const QString& path)
{
    AvLog::limitToErrors();
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    AVFormatContext* context = nullptr;
    // The "file:" prefix makes FFmpeg read the whole text as a path, also one that contains ":".
    const QByteArray url = "file:" + path.toUtf8();
    const int result = avformat_open_input(&context, url.constData(), nullptr, &options);
    av_dict_free(&options);
    if (result < 0)
        throw MediaError::fromAv(result, QStringLiteral("open ") + path);
    m_context.reset(context);
}

int InputFile::bestStream(AVMediaType type) const
{
    const int index = av_find_best_stream(m_context.get(), type, -1, -1, nullptr, 0);
    return index < 0 ? -1 : index;
}

double InputFile::durationSeconds() const
{
    if (m_context->duration != AV_NOPTS_VALUE && m_context->duration > 0)
        return static_cast<double>(m_context->duration) / AV_TIME_BASE;
    double longest = std::numeric_limits<double>::quiet_NaN();
    for (unsigned i = 0; i < m_context->nb_streams; ++i) {
        const AVStream* stream = m_context->streams[i];
        if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0) {
            const double seconds = static_cast<double>(stream->duration) * av_q2d(stream->time_base);
            longest = std::isnan(longest) ? seconds : std::max(longest, seconds);
        }
    }
    return longest;
}

double InputFile::startSeconds() const
{
    return m_context->start_time == AV_NOPTS_VALUE
        ? 0.0
        : static_cast<double>(m_context->start_time) / AV_TIME_BASE;
}

bool InputFile::read(AVPacket* packet)
{
    // A read error (a truncated or damaged file) ends the file like its real end does: what was
    // read before it stays usable.
    return av_read_frame(m_context.get(), packet) >= 0;
}

void InputFile::seek(int streamIndex, int64_t timestamp)
{
    MediaError::check(av_seek_frame(m_context.get(), streamIndex, timestamp, AVSEEK_FLAG_BACKWARD), "seek");
}
