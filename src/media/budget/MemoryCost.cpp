#include "media/budget/MemoryCost.h"

#include "media/av/MediaError.h"
#include "media/budget/ThreadLadder.h"
#include "media/colour/SdrConversion.h"
#include "media/colour/VideoColours.h"
#include "media/read/InputFile.h"
#include "media/read/StreamDecoder.h"
#include "media/read/VideoHeaders.h"
#include "media/write/ClipFormat.h"

extern "C" {
#include <libavutil/imgutils.h>
}

#include <algorithm>

namespace {
constexpr qint64 MiB = 1024 * 1024;

// Measured: a decoder's tables, its packet buffers and the demuxer in front of it, a few
// megabytes; x264 at the clip size (1080 × 1920) with the writer, about 54 MiB with one thread and
// 16 MiB more a thread; a clip's sound, under 3 MiB; a further slice thread, under 1 MiB.
constexpr qint64 DECODER_BYTES = 6 * MiB;
constexpr qint64 ENCODER_BYTES = 38 * MiB;
constexpr qint64 ENCODER_THREAD_BYTES = 16 * MiB;
constexpr qint64 SOUND_BYTES = 3 * MiB;
// A colour conversion's tables: about 160 KiB.
constexpr qint64 CONVERSION_TABLE_BYTES = MiB / 4;
constexpr qint64 SLICE_THREAD_BYTES = 1 * MiB;
// The pictures a decoder keeps when its headers do not tell: six, plus those held back for
// reordering beyond two (a stream of one reference picture and two held back, as a camera writes,
// was measured at six).
constexpr int UNTOLD_PICTURES = 6;
// The pictures its reader keeps besides: the one on screen and the one after it.
constexpr int READER_PICTURES = 2;
// What each further frame thread adds, in halves of a picture: the picture it works on, and for
// some streams one it waits to give out; measured from one thread to eight at 1.0 to 2.2
// pictures a thread (HEVC at the lower end, H.264 at 1080p at the higher, for the first).
constexpr int HALF_PICTURES_A_THREAD = 3;

// What a decoder holds beside each picture it keeps and in each of its threads, in sixteenths of
// a byte a pixel: H.264 keeps motion vectors, reference indexes and block types with each picture
// (about 9/16) and tables of about 4/16 in each thread; HEVC keeps a motion field with each
// picture (12 bytes each 4 × 4 block: 12/16) and tables of about 6/16 in each thread.
struct Tables {
    int picture = 0;
    int thread = 0;
};
Tables tablesOf(AVCodecID codec)
{
    switch (codec) {
    case AV_CODEC_ID_H264:
        return { 9, 4 };
    case AV_CODEC_ID_HEVC:
        return { 12, 6 };
    default:
        return {};
    }
}
} // namespace

MemoryCost::Video MemoryCost::videoOf(const AVCodecParameters& parameters, QByteArrayView firstPacket)
{
    // Headers that tell no size: reckoned as a large camera's pictures.
    const QSize size = parameters.width > 0 && parameters.height > 0
        ? QSize(parameters.width, parameters.height)
        : QSize(3840, 2160);
    const QByteArrayView extradata(
        parameters.extradata, parameters.extradata ? parameters.extradata_size : 0);
    const VideoHeaders headers = VideoHeaders::read(parameters.codec_id, extradata, firstPacket);
    VideoColours colours;
    colours.primaries = parameters.color_primaries;
    colours.transfer = parameters.color_trc;
    return { size, static_cast<AVPixelFormat>(parameters.format), std::max(0, parameters.video_delay),
        parameters.codec_id, headers.pictures, headers.sliceThreads, colours.needsMapping() };
}

MemoryCost::Video MemoryCost::videoIn(InputFile& input, int index)
{
    // The first picture tells whether it comes in slices; a few packets of other streams may come
    // before it.
    constexpr int PACKETS_LOOKED_AT = 64;
    const AvPacketPtr packet = makePacket();
    for (int i = 0; i < PACKETS_LOOKED_AT && input.read(packet.get()); ++i) {
        if (packet->stream_index == index) {
            const QByteArrayView first(packet->data, packet->size);
            const Video video = videoOf(*input.stream(index)->codecpar, first);
            av_packet_unref(packet.get());
            return video;
        }
        av_packet_unref(packet.get());
    }
    return videoOf(*input.stream(index)->codecpar);
}

MemoryCost::Video MemoryCost::videoAt(const QString& path, const InputFile::Control& control)
{
    InputFile input(
        path, InputFile::Probe::quick, InputFile::Damage::tolerate, AVMEDIA_TYPE_UNKNOWN, control);
    const int index = input.bestStream(AVMEDIA_TYPE_VIDEO);
    // The decoder's own words for a file without one.
    if (index < 0)
        throw MediaError::fromAv(AVERROR_STREAM_NOT_FOUND, QStringLiteral("find video stream"));
    return videoIn(input, index);
}

qint64 MemoryCost::frame(QSize size, AVPixelFormat format)
{
    if (size.isEmpty())
        return 0;
    if (format == AV_PIX_FMT_NONE)
        format = AV_PIX_FMT_YUV420P;
    // Decoders pad each side for their motion vectors and align the rows.
    const int bytes = av_image_get_buffer_size(format, size.width() + 64, size.height() + 64, 64);
    if (bytes > 0)
        return bytes;
    // A format of no fixed layout: the widest of the common ones, 16 bits a sample, 4:4:4.
    return qint64(size.width() + 64) * (size.height() + 64) * 6;
}

qint64 MemoryCost::image(QSize size)
{
    return size.isEmpty() ? 0 : qint64(size.width()) * size.height() * 4;
}

qint64 MemoryCost::decoder(const Video& video, StreamDecoder::Threads threads)
{
    const qint64 pixels = qint64(video.size.width()) * video.size.height();
    // A picture the decoder does not take is refused before anything is decoded.
    if (pixels > StreamDecoder::maxPixels)
        return DECODER_BYTES;
    const int count = std::max(1, threads.count);
    const Tables tables = tablesOf(video.codec);
    const qint64 frameBytes = frame(video.size, video.format);
    // The decoder's pictures carry its tables; those its reader keeps are pictures alone.
    const qint64 picture = frameBytes + tables.picture * pixels / 16;
    int kept = video.pictures > 0 ? video.pictures : UNTOLD_PICTURES + std::max(0, video.delay - 2);
    qint64 threadBytes = tables.thread * pixels / 16;
    if (threads.slices) {
        threadBytes += (count - 1) * SLICE_THREAD_BYTES;
    } else {
        kept += (HALF_PICTURES_A_THREAD * (count - 1) + 1) / 2;
        threadBytes *= count;
    }
    return DECODER_BYTES + kept * picture + READER_PICTURES * frameBytes + threadBytes;
}

StreamDecoder::Threads MemoryCost::decoderThreads(
    const Video& video, int usual, qint64 room, const std::function<qint64(StreamDecoder::Threads)>& bytes)
{
    const QList<StreamDecoder::Threads> rungs = ThreadLadder::ofDecoder(usual, video.sliceThreads);
    for (const StreamDecoder::Threads& threads : rungs) {
        if (bytes(threads) <= room)
            return threads;
    }
    // It runs alone: with slice threads where the stream allows them (the ladder's second rung),
    // which hold no more pictures than one, else with one.
    const auto slices = std::find_if(
        rungs.begin(), rungs.end(), [](const StreamDecoder::Threads& threads) { return threads.slices; });
    return slices != rungs.end() ? *slices : StreamDecoder::Threads(1);
}

qint64 MemoryCost::clipEncoder(int threads)
{
    return ENCODER_BYTES + ENCODER_THREAD_BYTES * std::max(1, threads);
}

qint64 MemoryCost::clipSound()
{
    return SOUND_BYTES;
}

qint64 MemoryCost::colourConversion(QSize size)
{
    if (size.isEmpty())
        return 0;
    // The conversion's own picture, allocated as a frame's buffer is: rows aligned to 64 bytes,
    // the height to 32 rows, without the border a decoder's pictures carry.
    constexpr int ROW_ALIGN = 64;
    constexpr int HEIGHT_ALIGN = 32;
    const int height = (size.height() + HEIGHT_ALIGN - 1) / HEIGHT_ALIGN * HEIGHT_ALIGN;
    const int bytes = av_image_get_buffer_size(SdrConversion::inputFormat, size.width(), height, ROW_ALIGN);
    return std::max(0, bytes) + CONVERSION_TABLE_BYTES;
}

qint64 MemoryCost::drawing(const Video& video, QSize size)
{
    return video.mapsColours ? colourConversion(size) : 0;
}

qint64 MemoryCost::videoFit(
    const Video& source, bool sound, int encoderThreads, StreamDecoder::Threads decoderThreads)
{
    // The picture is drawn at its place on the canvas, at most the canvas itself.
    return clipEncoder(encoderThreads) + decoder(source, decoderThreads) + 2 * frame(ClipFormat::size())
        + drawing(source, ClipFormat::size()) + (sound ? clipSound() : 0);
}
