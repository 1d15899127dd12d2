#include "media/read/StreamDecoder.h"

extern "C" {
#include <libavutil/display.h>
}

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
// Consecutive packets the decoder may reject before the stream counts as unreadable.
constexpr int maxRejectedPackets = 100;
} // namespace

StreamDecoder::StreamDecoder(const QString& path, AVMediaType type, Threads threads, InputFile::Probe probe,
    InputFile::Damage damage, InputFile::Control control)
    : m_input(path, probe, damage, type, std::move(control))
    , m_packet(makePacket())
{
    const int index = m_input.bestStream(type);
    if (index < 0)
        throw MediaError::fromAv(
            AVERROR_STREAM_NOT_FOUND, QStringLiteral("find %1 stream").arg(av_get_media_type_string(type)));
    m_stream = m_input.stream(index);
    for (unsigned i = 0; i < m_input.context()->nb_streams; ++i) {
        if (static_cast<int>(i) != index)
            m_input.stream(static_cast<int>(i))->discard = AVDISCARD_ALL;
    }

    const AVCodecParameters* parameters = m_stream->codecpar;
    if (type == AVMEDIA_TYPE_VIDEO
        && (parameters->width <= 0 || parameters->height <= 0
            || static_cast<qint64>(parameters->width) * parameters->height > maxPixels)) {
        throw MediaError(AVERROR_INVALIDDATA,
            QStringLiteral("unsupported picture size %1 × %2")
                .arg(parameters->width)
                .arg(parameters->height));
    }
    const AVCodec* decoder = avcodec_find_decoder(parameters->codec_id);
    if (!decoder)
        throw MediaError::fromAv(AVERROR_DECODER_NOT_FOUND, QStringLiteral("find decoder"));
    m_codec.reset(avcodec_alloc_context3(decoder));
    if (!m_codec)
        throw MediaError::fromAv(AVERROR(ENOMEM), QStringLiteral("allocate decoder"));
    MediaError::check(avcodec_parameters_to_context(m_codec.get(), parameters), "set up decoder");
    m_codec->pkt_timebase = m_stream->time_base;
    m_codec->thread_count = std::max(1, threads.count);
    // Given both, the decoder takes frame threads where it has them.
    m_codec->thread_type = threads.slices ? FF_THREAD_SLICE : FF_THREAD_FRAME | FF_THREAD_SLICE;
    MediaError::check(avcodec_open2(m_codec.get(), decoder, nullptr), "open decoder");
    if (m_input.untimed()) {
        m_untimedFrame = av_inv_q(m_input.untimedRate());
        m_rawPictures.emplace(parameters->codec_id);
    }
}

bool StreamDecoder::read(AVFrame* frame)
{
    const bool refuseDamage = m_input.damage() == InputFile::Damage::refuse;
    int rejected = 0;
    for (;;) {
        const int received = avcodec_receive_frame(m_codec.get(), frame);
        if (received >= 0) {
            if (refuseDamage && (frame->decode_error_flags || (frame->flags & AV_FRAME_FLAG_CORRUPT)))
                throw m_input.damaged(QStringLiteral("damaged picture"));
            if (m_input.untimed()) {
                // Frames come out in the order they are shown, each one frame of the rate later.
                frame->pts = av_rescale_q(m_framesOut++, m_untimedFrame, m_stream->time_base);
                frame->best_effort_timestamp = frame->pts;
            }
            return true;
        }
        if (received == AVERROR_EOF)
            return false;
        if (received != AVERROR(EAGAIN))
            MediaError::check(received, "decode");
        if (m_draining)
            return false;
        if (m_hasPending) {
            av_packet_move_ref(m_packet.get(), m_pending.get());
            m_hasPending = false;
        } else if (!m_input.read(m_packet.get())) {
            m_draining = true;
            MediaError::check(avcodec_send_packet(m_codec.get(), nullptr), "decode");
            continue;
        }
        const bool ours = m_packet->stream_index == m_stream->index
            && (!m_rawPictures || m_rawPictures->shows(*m_packet));
        const bool last = ours && m_shown && aim(*m_packet);
        const int sent = ours ? avcodec_send_packet(m_codec.get(), m_packet.get()) : 0;
        av_packet_unref(m_packet.get());
        if (sent >= 0) {
            rejected = 0;
        } else if (refuseDamage) {
            char text[AV_ERROR_MAX_STRING_SIZE] = {};
            av_strerror(sent, text, sizeof text);
            throw m_input.damaged(QStringLiteral("decode: ") + QString::fromUtf8(text));
        } else if (++rejected >= maxRejectedPackets) {
            throw MediaError::fromAv(sent, QStringLiteral("decode"));
        }
        if (last) {
            m_draining = true;
            MediaError::check(avcodec_send_packet(m_codec.get(), nullptr), "decode");
        }
    }
}

void StreamDecoder::seek(double seconds)
{
    av_packet_unref(m_pending.get());
    m_hasPending = false;
    if (m_input.untimed()) {
        // From the last closed key frame at or before the time, where its length's measuring
        // found one; else from the start. Its pictures are numbered on from the key frame's.
        const double picture = seconds / av_q2d(m_untimedFrame);
        RawPictures::Key from;
        for (const RawPictures::Key& key : m_input.rawKeys()) {
            if (double(key.picture) > picture + 1e-6)
                break;
            from = key;
        }
        m_input.rewind(from.pos);
        m_framesOut = from.picture;
        m_rawPictures.emplace(m_stream->codecpar->codec_id);
    } else {
        const double fromStart = seconds + m_input.startSeconds();
        moveTo(static_cast<int64_t>(std::floor(fromStart / av_q2d(m_stream->time_base))));
    }
    avcodec_flush_buffers(m_codec.get());
    m_draining = false;
    m_shown.reset();
    m_codec->skip_frame = AVDISCARD_DEFAULT;
}

void StreamDecoder::moveTo(int64_t target)
{
    const AVRational timeBase = m_stream->time_base;
    const int index = m_stream->index;
    // The stream's first frame is on screen for any earlier time: its key frame serves them all.
    const int64_t first = m_stream->start_time != AV_NOPTS_VALUE
        ? m_stream->start_time
        : static_cast<int64_t>(std::floor(m_input.startSeconds() / av_q2d(timeBase)));
    const int64_t shown = std::max(target, first);
    // A demuxer with an index lands on a key frame, but the index may list it by its decoding
    // time (B-frames put its time on screen later), so that it comes after the time. One without
    // an index (MPEG transport and program streams) searches the packets' decoding times and lands
    // on whichever frame is near; with B-frames the first key frame is decoded before the stream's
    // first time, so even a seek to the start lands after it. The decoder cannot make those frames
    // without the ones before: the reading moves back a second, then two, four…, until a key frame
    // on screen at or before the time comes after where it lands, and takes the last such one, so
    // that no more than the frames since it are decoded. A step back the demuxer refuses (a
    // generic index knows nothing before its first entry) goes to the stream's start instead. A
    // stream that shows none even from before its start (no frame marked key) is read from where
    // the demuxer lands, as it is.
    const int64_t oneSecond = std::max<int64_t>(1, av_rescale_q(1, AVRational { 1, 1 }, timeBase));
    for (int64_t back = 0;; back = back == 0 ? oneSecond : back * 2) {
        int64_t landing = target - back;
        bool furthest = landing <= first - oneSecond;
        if (!m_input.trySeek(index, landing)) {
            landing = first;
            furthest = true;
            if (!m_input.trySeek(index, first)) {
                m_input.seek(index, target);
                return;
            }
        }
        if (landing == target ? findKeyFrame(shown) : findLastKeyFrame(landing, shown))
            return;
        if (furthest) {
            m_input.seek(index, target);
            return;
        }
    }
}

void StreamDecoder::seekToShow(double seconds)
{
    // A raw stream's packets tell no time to aim with: it is read plainly. Past the end the frame
    // on screen is the last one, which only decoding everything finds. A time within the first
    // frame's length is never past the end, and asks for no length. A length that only reading the
    // file through tells is not measured here (a grab holds its memory meanwhile): unless it was
    // measured before, the seek is a plain one.
    bool within = false;
    if (!m_input.untimed()) {
        const double rate = frameRate();
        within = rate > 0 && seconds < 1.0 / rate;
        if (!within) {
            try {
                const std::optional<double> length = m_input.toldSeconds();
                within = length && seconds < *length;
            } catch (const MediaError&) {
                within = false;
            }
        }
    }
    seek(seconds);
    if (within)
        m_shown = seconds;
}

bool StreamDecoder::Place::before(const Place& other) const
{
    if (pos >= 0 && other.pos >= 0)
        return pos < other.pos;
    return decoded != AV_NOPTS_VALUE && other.decoded != AV_NOPTS_VALUE && decoded < other.decoded;
}

bool StreamDecoder::findKeyFrame(int64_t target, std::optional<Place> from)
{
    AVPacket* packet = m_pending.get();
    while (m_input.read(packet)) {
        if (packet->stream_index != m_stream->index) {
            av_packet_unref(packet);
            continue;
        }
        const int64_t shown = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
        const int64_t decoded = packet->dts != AV_NOPTS_VALUE ? packet->dts : packet->pts;
        if ((packet->flags & AV_PKT_FLAG_KEY) && !(from && Place { packet->pos, decoded }.before(*from))) {
            // A key frame without any time is taken where it is: nothing tells a better place.
            m_hasPending = shown == AV_NOPTS_VALUE || shown <= target;
            if (!m_hasPending)
                av_packet_unref(packet);
            return m_hasPending;
        }
        av_packet_unref(packet);
        // Decoding times only grow: no key frame at or before the target comes after this one.
        if (decoded != AV_NOPTS_VALUE && decoded > target)
            return false;
    }
    return false;
}

bool StreamDecoder::findLastKeyFrame(int64_t landing, int64_t target)
{
    // The packets are only read here, not decoded: reading them twice costs little beside
    // decoding the frames of a group of pictures more.
    std::optional<Place> last;
    AvPacketPtr packet = makePacket();
    while (m_input.read(packet.get())) {
        const bool ours = packet->stream_index == m_stream->index;
        const int64_t shown = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
        const int64_t decoded = packet->dts != AV_NOPTS_VALUE ? packet->dts : packet->pts;
        const bool key = (packet->flags & AV_PKT_FLAG_KEY) != 0;
        const Place place { packet->pos, decoded };
        av_packet_unref(packet.get());
        if (!ours)
            continue;
        if (key && shown != AV_NOPTS_VALUE && shown > target)
            break;
        if (key)
            last = place;
        else if (decoded != AV_NOPTS_VALUE && decoded > target)
            break;
    }
    if (!last)
        return false;
    // The same step lands where it landed: the key frame found lies ahead.
    m_input.seek(m_stream->index, landing);
    return findKeyFrame(target, last);
}

bool StreamDecoder::aim(const AVPacket& packet)
{
    // Without a time and a length the packet's place is unknown: it is decoded.
    bool onScreen = false;
    bool needed = packet.pts == AV_NOPTS_VALUE || packet.duration <= 0;
    if (!needed) {
        const double timeBase = av_q2d(m_stream->time_base);
        const double start = static_cast<double>(packet.pts) * timeBase - m_input.startSeconds();
        const double end = start + static_cast<double>(packet.duration) * timeBase;
        onScreen = start <= *m_shown && *m_shown < end;
        needed = onScreen;
    }
    m_codec->skip_frame = needed ? AVDISCARD_DEFAULT : AVDISCARD_NONREF;
    return onScreen;
}

double StreamDecoder::seconds(const AVFrame* frame) const
{
    if (frame->best_effort_timestamp == AV_NOPTS_VALUE)
        return std::numeric_limits<double>::quiet_NaN();
    return static_cast<double>(frame->best_effort_timestamp) * av_q2d(m_stream->time_base)
        - m_input.startSeconds();
}

int StreamDecoder::quarterTurns() const
{
    size_t size = 0;
    const uint8_t* matrix = av_stream_get_side_data(m_stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
    if (!matrix || size < 9 * sizeof(int32_t))
        return 0;
    // The matrix gives the counter-clockwise angle the picture was turned by; undo it.
    const double angle = -av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix));
    if (std::isnan(angle))
        return 0;
    const long turns = std::lround(angle / 90.0) % 4;
    return static_cast<int>(turns < 0 ? turns + 4 : turns);
}

QSize StreamDecoder::displaySize() const
{
    const QSize stored(m_stream->codecpar->width, m_stream->codecpar->height);
    return quarterTurns() % 2 ? stored.transposed() : stored;
}

double StreamDecoder::frameRate() const
{
    // A raw stream's frames follow one another at the rate they are numbered at.
    if (m_input.untimed())
        return av_q2d(av_inv_q(m_untimedFrame));
    for (const AVRational rate : { m_stream->avg_frame_rate, m_stream->r_frame_rate }) {
        if (rate.num > 0 && rate.den > 0)
            return av_q2d(rate);
    }
    return 0.0;
}
