#include "media/MemoryCost.h"

#include "media/ClipFormat.h"
#include "media/InputFile.h"
#include "media/MediaError.h"
#include "media/SdrConversion.h"
#include "media/StreamDecoder.h"

extern "C" {
#include <libavutil/imgutils.h>
}

#include <algorithm>

namespace {
constexpr qint64 MiB = 1024 * 1024;

// Measured: a decoder's tables, its packet buffers and the demuxer in front of it, a few
// megabytes; x264 at the clip size (1080 × 1920) with the writer, about 54 MiB with one thread and
// 16 MiB more a thread; a clip's sound, under 3 MiB.
constexpr qint64 DECODER_BYTES = 6 * MiB;
constexpr qint64 ENCODER_BYTES = 38 * MiB;
constexpr qint64 ENCODER_THREAD_BYTES = 16 * MiB;
constexpr qint64 SOUND_BYTES = 3 * MiB;
// A colour conversion's tables: about 160 KiB.
constexpr qint64 CONVERSION_TABLE_BYTES = MiB / 4;
// Pictures a decoder of one thread holds besides those held back for reordering (a stream of one
// reference picture and two held back, as a camera writes, was measured at eight), and the two
// more each further thread holds.
constexpr int DECODER_PICTURES = 6;
constexpr int PICTURES_A_THREAD = 2;
} // namespace

MemoryCost::Video MemoryCost::videoOf(const AVCodecParameters& parameters)
{
    // Headers that tell no size: reckoned as a large camera's pictures.
    const QSize size = parameters.width > 0 && parameters.height > 0
        ? QSize(parameters.width, parameters.height)
        : QSize(3840, 2160);
    return { size, static_cast<AVPixelFormat>(parameters.format), std::max(0, parameters.video_delay) };
}

MemoryCost::Video MemoryCost::videoAt(const QString& path)
{
    const InputFile input(path, InputFile::Probe::quick);
    const int index = input.bestStream(AVMEDIA_TYPE_VIDEO);
    // The decoder's own words for a file without one.
    if (index < 0)
        throw MediaError::fromAv(AVERROR_STREAM_NOT_FOUND, QStringLiteral("find video stream"));
    return videoOf(*input.stream(index)->codecpar);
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

qint64 MemoryCost::decoder(const Video& video, int threads)
{
    // A picture the decoder does not take is refused before anything is decoded.
    if (qint64(video.size.width()) * video.size.height() > StreamDecoder::maxPixels)
        return DECODER_BYTES;
    const int pictures
        = DECODER_PICTURES + std::max(0, video.delay - 2) + PICTURES_A_THREAD * std::max(1, threads);
    return DECODER_BYTES + pictures * frame(video.size, video.format);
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
    return frame(size, SdrConversion::inputFormat) + CONVERSION_TABLE_BYTES;
}

qint64 MemoryCost::videoFit(const Video& source, bool sound, int encoderThreads, int decoderThreads)
{
    return clipEncoder(encoderThreads) + decoder(source, decoderThreads) + 2 * frame(ClipFormat::size())
        + (sound ? clipSound() : 0);
}
