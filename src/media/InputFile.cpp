/*
 * Opens a media file through libavformat, allowing only the file protocol, reads its stream
 * information, and then serves packets, seeks and timing to a caller. The constructor calls open()
 * and then probes. A quick probe skips decoding video pictures, and when that leaves a picture
 * size unknown it reopens the file and probes in full. Streams of a type other than `m_only` are
 * discarded, so read() never returns their packets. Unless damage is tolerated, read() tells a
 * clean end from a damaged one and throws MediaError for corrupt packets, I/O errors and an index
 * that lists data past the file's end.
 */
#include "media/InputFile.h"

#include "media/AvLog.h"
#include "media/MediaError.h"
#include "media/SourceFile.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {
// Reads the stream information; with `decodePictures` false the video decoders skip every picture.
int findStreamInfo(AVFormatContext* context, bool decodePictures)
{
    if (decodePictures)
        return avformat_find_stream_info(context, nullptr);
    // avformat_find_stream_info takes one dictionary per stream, indexed like the streams; the
    // entries of non-video streams stay null, and every entry is freed afterwards whether or not
    // FFmpeg consumed it.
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

// A probe that decoded no picture can leave a video stream's width or height at zero; one such
// stream is enough to need the full probe.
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

InputFile::InputFile(const QString& path, Probe probe, Damage damage, AVMediaType only)
    : m_path(path)
    , m_damage(damage)
    , m_only(only)
{
    open();
    if (probe == Probe::quick) {
        if (findStreamInfo(m_context.get(), false) >= 0 && pictureSizesKnown(m_context.get()))
            return;
        // Only decoding tells a picture size here (raw or transport streams): read it all again.
        open();
    }
    MediaError::check(findStreamInfo(m_context.get(), true), "read stream information");
}

void InputFile::open()
{
    AvLog::limitToErrors();
    SourceFile::check(m_path);
    AVDictionary* options = nullptr;
    // With only "file" whitelisted, references inside the file (such as playlists) cannot reach
    // other protocols.
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    AVFormatContext* context = nullptr;
    // The "file:" prefix makes FFmpeg read the whole text as a path, also one that contains ":".
    const QByteArray url = "file:" + m_path.toUtf8();
    const int result = avformat_open_input(&context, url.constData(), nullptr, &options);
    av_dict_free(&options);
    if (result < 0)
        throw MediaError::fromAv(result, QStringLiteral("open ") + m_path);
    m_context.reset(context);
    // AVMEDIA_TYPE_UNKNOWN keeps every stream.
    if (m_only != AVMEDIA_TYPE_UNKNOWN) {
        for (unsigned i = 0; i < context->nb_streams; ++i) {
            if (context->streams[i]->codecpar->codec_type != m_only)
                context->streams[i]->discard = AVDISCARD_ALL;
        }
    }
}

int InputFile::bestStream(AVMediaType type) const
{
    auto attached = [this](int index) {
        return (m_context->streams[index]->disposition & AV_DISPOSITION_ATTACHED_PIC) != 0;
    };
    // Attached pictures such as cover art count as video streams, so the best one may be one of
    // them; the loop then takes the first other stream of `type`.
    const int best = av_find_best_stream(m_context.get(), type, -1, -1, nullptr, 0);
    if (best < 0)
        return -1;
    if (!attached(best))
        return best;
    for (unsigned i = 0; i < m_context->nb_streams; ++i) {
        if (m_context->streams[i]->codecpar->codec_type == type && !attached(static_cast<int>(i)))
            return static_cast<int>(i);
    }
    return -1;
}

double InputFile::durationSeconds() const
{
    if (m_context->duration != AV_NOPTS_VALUE && m_context->duration > 0)
        return static_cast<double>(m_context->duration) / AV_TIME_BASE;
    // NaN until a stream tells a positive duration; it stays NaN when none does.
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
    const int result = av_read_frame(m_context.get(), packet);
    // When damage is tolerated, any failure reads as the end of the file.
    if (m_damage == Damage::tolerate)
        return result >= 0;
    if (result >= 0) {
        if (!(packet->flags & AV_PKT_FLAG_CORRUPT))
            return true;
        av_packet_unref(packet); // a packet whose data the file did not hold whole
        throw damaged(QStringLiteral("damaged packet"));
    }
    const int ioError = m_context->pb ? m_context->pb->error : 0;
    // If av_read_frame gives AVERROR_EOF and `pb->error` is 0 or AVERROR_EOF, the result is 0, a
    // clean end; if `pb->error` holds an I/O error, that error is reported instead.
    const int error = result != AVERROR_EOF ? result : ioError != AVERROR_EOF ? ioError : 0;
    if (error < 0) {
        char text[AV_ERROR_MAX_STRING_SIZE] = {};
        av_strerror(error, text, sizeof text);
        throw damaged(QString::fromUtf8(text));
    }
    // A file cut short usually ends like a whole one: the demuxer just finds no more data where
    // its index says the next packets are.
    if (cutShort())
        throw damaged(QStringLiteral("the file ends before the data its index lists"));
    return false;
}

MediaError InputFile::damaged(const QString& reason) const
{
    return MediaError(-1, QStringLiteral("read %1: %2").arg(m_path, reason));
}

bool InputFile::cutShort() const
{
    const int64_t size = m_context->pb ? avio_size(m_context->pb) : -1;
    // A size of zero or less (unknown, as for a pipe) leaves nothing to compare against.
    if (size <= 0)
        return false;
    for (unsigned i = 0; i < m_context->nb_streams; ++i) {
        AVStream* stream = m_context->streams[i];
        const int entries = avformat_index_get_entries_count(stream);
        for (int entry = 0; entry < entries; ++entry) {
            const AVIndexEntry* listed = avformat_index_get_entry(stream, entry);
            // For a 1000-byte file, an entry at 900 of size 200 ends at 1100, so the file is cut
            // short.
            if (listed && listed->pos + listed->size > size)
                return true;
        }
    }
    return false;
}

void InputFile::seek(int streamIndex, int64_t timestamp)
{
    MediaError::check(av_seek_frame(m_context.get(), streamIndex, timestamp, AVSEEK_FLAG_BACKWARD), "seek");
}
