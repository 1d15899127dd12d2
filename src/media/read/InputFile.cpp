#include "media/read/InputFile.h"

#include "library/Cancellation.h"
#include "media/av/AvLog.h"
#include "media/av/AvPtr.h"
#include "media/av/MediaError.h"
#include "media/read/MatroskaTail.h"
#include "media/read/RawPictures.h"
#include "media/read/SourceFile.h"

extern "C" {
#include <libavutil/avstring.h>
}

#include <QHash>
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

// The raw video streams among them: their demuxers give the packets no presentation times (at
// most a parser's guess of the decoding times, for MPEG-1/2).
constexpr const char* RAW_DEMUXERS = "h264,hevc,mpegvideo,m4v";

bool isDemuxer(const AVInputFormat* format, const char* names)
{
    // A demuxer's name may list several ("mov,mp4,m4a,3gp,3g2,mj2"): any of them counts.
    return av_match_list(format->name, names, ',') > 0;
}

bool isMovieDemuxer(const AVInputFormat* format)
{
    return isDemuxer(format, MOVIE_DEMUXERS);
}

AVRational nominalRate(const AVStream* stream)
{
    for (const AVRational rate : { stream->avg_frame_rate, stream->r_frame_rate }) {
        if (rate.num > 0 && rate.den > 0)
            return rate;
    }
    return { 0, 1 };
}

// How long a frame of `stream` lasts, in its time base, for a frame whose container tells no
// duration: a video frame at the stream's nominal rate, a sound frame of the codec's fixed size;
// 0 when neither is known.
int64_t frameTicks(const AVStream* stream)
{
    const AVCodecParameters* parameters = stream->codecpar;
    if (parameters->codec_type == AVMEDIA_TYPE_VIDEO) {
        const AVRational rate = nominalRate(stream);
        return rate.num > 0 ? av_rescale_q(1, av_inv_q(rate), stream->time_base) : 0;
    }
    if (parameters->codec_type == AVMEDIA_TYPE_AUDIO && parameters->frame_size > 0
        && parameters->sample_rate > 0)
        return av_rescale_q(
            parameters->frame_size, AVRational { 1, parameters->sample_rate }, stream->time_base);
    return 0;
}

// The demuxer's way to open another file (a playlist's pieces, a movie's external references):
// never, since only the file the reader was given is read.
int refuseFurtherFiles(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**)
{
    return AVERROR(EPERM);
}

// How far into the streams reading their information goes when no picture is decoded. A picture's
// pixel format is then never learnt, so the reading would go on to its limits (5 MB or 5 s, some
// milliseconds of parsing) for nothing: what the headers do not tell by then, the first packets
// have told (a stream's start, its frames' rate).
constexpr int64_t QUICK_ANALYSIS = AV_TIME_BASE / 2;

// Reads the stream information; with `decodePictures` false the video decoders skip every picture.
int findStreamInfo(AVFormatContext* context, bool decodePictures)
{
    if (decodePictures)
        return avformat_find_stream_info(context, nullptr);
    context->max_analyze_duration = QUICK_ANALYSIS;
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

// The longest recording believed: a length beyond it, or below zero, comes from times no
// recording holds (a damaged or crafted file).
constexpr double MAX_RECORDING_SECONDS = 7 * 24 * 3600.0;

bool isRecordingLength(double seconds)
{
    return seconds >= 0.0 && seconds <= MAX_RECORDING_SECONDS;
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

InputFile::InputFile(const QString& path, Probe probe, Damage damage, AVMediaType only, Control control)
    : m_path(path)
    , m_damage(damage)
    , m_only(only)
    , m_control(std::make_unique<Control>(std::move(control)))
{
    open();
    if (probe == Probe::quick) {
        const int found = findStreamInfo(m_context.get(), false);
        // Stopped, the reading ends early, as if it had found what it could.
        checkStop();
        if (found >= 0 && pictureSizesKnown(m_context.get()))
            return;
        // Only decoding tells a picture size here (raw or transport streams): read it all again.
        open();
    }
    const int found = findStreamInfo(m_context.get(), true);
    checkStop();
    MediaError::check(found, "read stream information");
}

int InputFile::interrupted(void* opaque)
{
    return static_cast<const Control*>(opaque)->stopped() ? 1 : 0;
}

void InputFile::checkStop() const
{
    if (m_control->stopped())
        throw Cancellation::Cancelled();
}

void InputFile::open()
{
    AvLog::limitToErrors();
    checkStop();
    SourceFile::check(m_path);
    m_context.reset();
    const QString step = QStringLiteral("open ") + m_path;
    // The "file:" prefix makes FFmpeg read the whole text as a path, also one that contains ":".
    const QByteArray url = "file:" + m_path.toUtf8();

    // The file is opened here, once, and handed to the demuxer, which may open nothing itself.
    AVDictionary* ioOptions = nullptr;
    av_dict_set(&ioOptions, "protocol_whitelist", "file", 0);
    // Every read of the file asks the control whether to go on; so does the demuxer as it reads.
    const AVIOInterruptCB interrupt { &InputFile::interrupted, m_control.get() };
    AVIOContext* io = nullptr;
    int result = avio_open2(&io, url.constData(), AVIO_FLAG_READ, &interrupt, &ioOptions);
    av_dict_free(&ioOptions);
    if (result < 0) {
        checkStop();
        throw MediaError::fromAv(result, step);
    }
    std::unique_ptr<AVIOContext, CloseIo> ownedIo(io);

    const AVInputFormat* format = nullptr;
    result = av_probe_input_buffer2(io, &format, url.constData(), nullptr, 0, 0);
    // A probe cut short may take the file for another kind.
    checkStop();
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
    context->interrupt_callback = interrupt;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "format_whitelist", MOVIE_DEMUXERS, 0);
    // A QuickTime movie may name other files to take tracks from ("external data references").
    av_dict_set(&options, "enable_drefs", "0", 0);
    av_dict_set(&options, "use_absolute_path", "0", 0);
    // Probed again here, from what the probe above left buffered: the same demuxer, which the
    // whitelist checks once more.
    result = avformat_open_input(&context, url.constData(), nullptr, &options);
    av_dict_free(&options);
    if (result < 0) { // the context is gone; the file is closed with ownedIo
        checkStop();
        throw MediaError::fromAv(result, step);
    }
    m_context.reset(context);
    ownedIo.release(); // closed with the context now
    checkStop();
    m_untimed = isDemuxer(context->iformat, RAW_DEMUXERS);
    m_measured.reset();
    m_lengthKey.reset();
    m_rawKeys.clear();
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

double InputFile::headerSeconds() const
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

double InputFile::durationSeconds()
{
    if (const std::optional<double> told = toldSeconds())
        return *told;
    return *measured([this] { return std::optional<double>(readSeconds()); });
}

std::optional<double> InputFile::toldSeconds()
{
    // A raw stream's header length could only be a guess from its bit rate: it is counted.
    if (!m_untimed) {
        const double header = headerSeconds();
        if (!std::isnan(header))
            return header;
    }
    if (m_measured)
        return m_measured;
    if (m_control->lengths) {
        // A raw stream holds its one video stream: a reader of its pictures alone measures what a
        // reader of the whole file does.
        m_lengthKey = MeasuredLengths::keyOf(m_path, m_untimed ? AVMEDIA_TYPE_VIDEO : m_only);
        const std::optional<MeasuredLengths::Length> known
            = m_lengthKey ? m_control->lengths->find(*m_lengthKey) : std::nullopt;
        if (known && known->error)
            throw *known->error;
        if (known) {
            m_measured = known->seconds;
            m_rawKeys = known->keys;
        }
        if (m_measured)
            return m_measured;
    }
    return measured([this] { return tailSeconds(); });
}

std::optional<double> InputFile::measured(const std::function<std::optional<double>()>& measure)
{
    std::optional<double> length;
    try {
        length = measure();
    } catch (const MediaError& error) {
        // A read the control stopped may end in any error: it is no fault of the file. Nor is a
        // read the disk failed (a USB or network disk's I/O error), which a later reader tries
        // again: only what the file's own bytes tell is kept.
        checkStop();
        if (m_lengthKey && error.code() == AVERROR_INVALIDDATA)
            m_control->lengths->remember(*m_lengthKey, { 0.0, error });
        throw;
    }
    checkStop();
    if (length) {
        m_measured = length;
        if (m_lengthKey)
            m_control->lengths->remember(*m_lengthKey, { *length, std::nullopt, m_rawKeys });
    }
    return length;
}

AVRational InputFile::untimedRate() const
{
    const int video = bestStream(AVMEDIA_TYPE_VIDEO);
    if (video < 0)
        return { 25, 1 };
    // The rate the stream's headers tell (or the demuxer's default) comes as the real rate; the
    // average is guessed from the first packets' timing, which a stream begun in the middle of a
    // group of pictures skews (some of them do not decode).
    const AVStream* raw = stream(video);
    for (const AVRational rate : { raw->r_frame_rate, raw->avg_frame_rate }) {
        if (rate.num > 0 && rate.den > 0)
            return rate;
    }
    return { 25, 1 };
}

std::optional<double> InputFile::tailSeconds()
{
    if (m_untimed || !isDemuxer(m_context->iformat, "matroska"))
        return std::nullopt;
    // FFmpeg 5.1 keeps no track number: its streams are the tracks of the kinds it reads, in the
    // file's order. Each kind's tracks are paired with its streams; where their counts differ (a
    // track FFmpeg left out), the tail tells nothing sure.
    const QList<MatroskaTail::Track> listed = MatroskaTail::tracks(m_context->pb);
    QHash<uint64_t, const AVStream*> byTrack;
    QHash<uint64_t, int64_t> frameLengths;
    for (const auto& [trackType, mediaType] : { std::pair<uint64_t, AVMediaType> { 1, AVMEDIA_TYPE_VIDEO },
             { 2, AVMEDIA_TYPE_AUDIO }, { 0x11, AVMEDIA_TYPE_SUBTITLE } }) {
        QList<uint64_t> numbers;
        for (const MatroskaTail::Track& track : listed) {
            if (track.type == trackType)
                numbers.append(track.number);
        }
        QList<const AVStream*> streams;
        for (unsigned i = 0; i < m_context->nb_streams; ++i) {
            const AVStream* stream = m_context->streams[i];
            if (stream->codecpar->codec_type == mediaType
                && !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC))
                streams.append(stream);
        }
        if (numbers.size() != streams.size())
            return std::nullopt;
        for (qsizetype i = 0; i < numbers.size(); ++i) {
            if (streams[i]->discard < AVDISCARD_ALL) {
                byTrack.insert(numbers[i], streams[i]);
                frameLengths.insert(numbers[i], frameTicks(streams[i]));
            }
        }
    }
    if (byTrack.isEmpty())
        return std::nullopt;
    const std::optional<QHash<uint64_t, int64_t>> ends = MatroskaTail::lastEnds(m_context->pb, frameLengths);
    if (!ends)
        return std::nullopt;
    std::optional<double> end;
    for (auto found = ends->cbegin(); found != ends->cend(); ++found) {
        // The demuxer gives a block's time as the stream's timestamp: in the ticks of the file's
        // TimestampScale, which is the stream's time base.
        const double seconds = static_cast<double>(*found) * av_q2d(byTrack.value(found.key())->time_base);
        end = end ? std::max(*end, seconds) : seconds;
    }
    // A time no recording holds (a damaged or crafted end) is not believed: the packets the
    // demuxer reads tell.
    const double length = *end - startSeconds();
    if (!isRecordingLength(length))
        return std::nullopt;
    return length;
}

double InputFile::readSeconds()
{
    const QString step = QStringLiteral("find length");
    AvPacketPtr packet = makePacket();
    int64_t frames = 0;
    const int video = m_untimed ? bestStream(AVMEDIA_TYPE_VIDEO) : -1;
    RawPictures pictures(video >= 0 ? stream(video)->codecpar->codec_id : AV_CODEC_ID_NONE);
    std::optional<double> end;
    int result = 0;
    while ((result = av_read_frame(m_context.get(), packet.get())) >= 0) {
        const AVStream* stream = m_context->streams[packet->stream_index];
        // A frame whose data the file does not hold whole (a file cut off) is not shown.
        const bool whole = !(packet->flags & AV_PKT_FLAG_CORRUPT) && stream->discard < AVDISCARD_ALL;
        if (whole && m_untimed) {
            frames += packet->stream_index == video && pictures.shows(*packet);
        } else if (whole) {
            const int64_t time = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
            if (time != AV_NOPTS_VALUE) {
                const int64_t duration = packet->duration > 0 ? packet->duration : frameTicks(stream);
                int64_t ticks = 0;
                if (__builtin_add_overflow(time, duration, &ticks))
                    throw MediaError(AVERROR_INVALIDDATA,
                        step
                            + QStringLiteral(": a frame ends past any time (%1 + %2 ticks)")
                                  .arg(time)
                                  .arg(duration));
                const double seconds = static_cast<double>(ticks) * av_q2d(stream->time_base);
                end = end ? std::max(*end, seconds) : seconds;
            }
        }
        av_packet_unref(packet.get());
    }
    // A read stopped (the work called off, the quit) ends the work; one that failed (a disk's I/O
    // error) is no end of the file either: the length would be short.
    checkStop();
    const int ioError = m_context->pb ? m_context->pb->error : 0;
    const int error = result != AVERROR_EOF ? result : ioError != AVERROR_EOF ? ioError : 0;
    if (error < 0)
        throw MediaError::fromAv(error, step);

    if (m_untimed && frames == 0)
        throw MediaError(AVERROR_INVALIDDATA, step + QStringLiteral(": the stream holds no frame"));
    if (!m_untimed && !end)
        throw MediaError(AVERROR_INVALIDDATA, step + QStringLiteral(": no frame of the file tells its time"));

    const double length
        = m_untimed ? static_cast<double>(frames) / av_q2d(untimedRate()) : *end - startSeconds();
    if (!isRecordingLength(length))
        throw MediaError(AVERROR_INVALIDDATA,
            step + QStringLiteral(": the streams tell a length of %1 s, which no recording has").arg(length));

    // Back to the start, where reading begins.
    if (m_untimed) {
        m_rawKeys = pictures.closedKeys();
        rewind();
        return length;
    }
    int index = bestStream(AVMEDIA_TYPE_VIDEO);
    if (index >= 0 && m_context->streams[index]->discard >= AVDISCARD_ALL)
        index = -1;
    for (unsigned i = 0; index < 0 && i < m_context->nb_streams; ++i) {
        if (m_context->streams[i]->discard < AVDISCARD_ALL)
            index = static_cast<int>(i);
    }
    if (index >= 0) {
        const AVStream* stream = m_context->streams[index];
        const int64_t start = stream->start_time != AV_NOPTS_VALUE
            ? stream->start_time
            : av_rescale_q(m_context->start_time != AV_NOPTS_VALUE ? m_context->start_time : 0,
                AV_TIME_BASE_Q, stream->time_base);
        if (!trySeek(index, start))
            throw MediaError(
                AVERROR(EIO), step + QStringLiteral(": the file cannot be read again from its start"));
    }
    return length;
}

double InputFile::startSeconds() const
{
    return m_context->start_time == AV_NOPTS_VALUE
        ? 0.0
        : static_cast<double>(m_context->start_time) / AV_TIME_BASE;
}

bool InputFile::read(AVPacket* packet)
{
    checkStop();
    const int result = av_read_frame(m_context.get(), packet);
    if (result < 0)
        checkStop();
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
    const int result = av_seek_frame(m_context.get(), streamIndex, timestamp, AVSEEK_FLAG_BACKWARD);
    if (result < 0)
        checkStop();
    MediaError::check(result, "seek");
}

bool InputFile::trySeek(int streamIndex, int64_t timestamp)
{
    const int result = av_seek_frame(m_context.get(), streamIndex, timestamp, AVSEEK_FLAG_BACKWARD);
    if (result < 0)
        checkStop();
    return result >= 0;
}

const QList<RawPictures::Key>& InputFile::rawKeys()
{
    if (m_untimed && !m_measured) {
        try {
            toldSeconds(); // a length kept in the run, never a reading through
        } catch (const MediaError&) {
        }
    }
    return m_rawKeys;
}

void InputFile::rewind(int64_t position)
{
    const int result = av_seek_frame(m_context.get(), -1, position, AVSEEK_FLAG_BYTE);
    if (result < 0)
        checkStop();
    MediaError::check(result, "seek");
}
