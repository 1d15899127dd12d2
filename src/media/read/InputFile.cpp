#include "media/read/InputFile.h"

#include "media/av/AvLog.h"
#include "media/av/MediaError.h"
#include "media/read/SourceFile.h"

extern "C" {
#include <libavutil/avstring.h>
}

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {
// The demuxers a source is read with: those of media files that hold their pictures themselves,
// the containers (QuickTime/MP4, Matroska/WebM, AVI, MPEG transport and program streams, FLV,
// Ogg, ASF, MXF) and raw video streams. Streaming manifests and playlists (HLS, DASH),
// concatenation scripts, image sequences and the like name further files or addresses: a file
// that reads as one of those is no movie, whatever its name.
constexpr const char* MOVIE_DEMUXERS
    = "mov,matroska,avi,mpegts,mpeg,flv,ogg,asf,mxf,h264,hevc,mpegvideo,m4v,yuv4mpegpipe";

bool isMovieDemuxer(const AVInputFormat* format)
{
    // A demuxer's name may list several ("mov,mp4,m4a,3gp,3g2,mj2"): any of them counts.
    return av_match_list(format->name, MOVIE_DEMUXERS, ',') > 0;
}

// The demuxer's way to open another file (a playlist's pieces, a movie's external references):
// never, since only the file the reader was given is read.
int refuseFurtherFiles(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**)
{
    return AVERROR(EPERM);
}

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
    m_context.reset();
    const QString step = QStringLiteral("open ") + m_path;
    // The "file:" prefix makes FFmpeg read the whole text as a path, also one that contains ":".
    const QByteArray url = "file:" + m_path.toUtf8();

    // The file is opened here, once, and handed to the demuxer, which may open nothing itself.
    AVDictionary* ioOptions = nullptr;
    av_dict_set(&ioOptions, "protocol_whitelist", "file", 0);
    AVIOContext* io = nullptr;
    int result = avio_open2(&io, url.constData(), AVIO_FLAG_READ, nullptr, &ioOptions);
    av_dict_free(&ioOptions);
    if (result < 0)
        throw MediaError::fromAv(result, step);
    std::unique_ptr<AVIOContext, CloseIo> ownedIo(io);

    const AVInputFormat* format = nullptr;
    result = av_probe_input_buffer2(io, &format, url.constData(), nullptr, 0, 0);
    if (result < 0)
        throw MediaError::fromAv(result, step);
    if (!isMovieDemuxer(format)) {
        const char* name = format->long_name ? format->long_name : format->name;
        throw MediaError(
            AVERROR_INVALIDDATA, step + QStringLiteral(": not a movie: ") + QString::fromUtf8(name));
    }

    AVFormatContext* context = avformat_alloc_context();
    if (!context)
        throw MediaError::fromAv(AVERROR(ENOMEM), step);
    context->pb = io;
    context->io_open = refuseFurtherFiles;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "format_whitelist", MOVIE_DEMUXERS, 0);
    // A QuickTime movie may name other files to take tracks from ("external data references").
    av_dict_set(&options, "enable_drefs", "0", 0);
    av_dict_set(&options, "use_absolute_path", "0", 0);
    // Probed again here, from what the probe above left buffered: the same demuxer, which the
    // whitelist checks once more.
    result = avformat_open_input(&context, url.constData(), nullptr, &options);
    av_dict_free(&options);
    if (result < 0) // the context is gone; the file is closed with ownedIo
        throw MediaError::fromAv(result, step);
    m_context.reset(context);
    ownedIo.release(); // closed with the context now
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
    if (m_damage == Damage::tolerate)
        return result >= 0;
    if (result >= 0) {
        if (!(packet->flags & AV_PKT_FLAG_CORRUPT))
            return true;
        av_packet_unref(packet); // a packet whose data the file did not hold whole
        throw damaged(QStringLiteral("damaged packet"));
    }
    const int ioError = m_context->pb ? m_context->pb->error : 0;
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
    if (size <= 0)
        return false;
    for (unsigned i = 0; i < m_context->nb_streams; ++i) {
        AVStream* stream = m_context->streams[i];
        const int entries = avformat_index_get_entries_count(stream);
        for (int entry = 0; entry < entries; ++entry) {
            const AVIndexEntry* listed = avformat_index_get_entry(stream, entry);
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
