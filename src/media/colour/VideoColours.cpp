/*
 * Reads a decoded video's colour tags and, for PQ content, its peak brightness from the FFmpeg
 * side data. of(frame, stream) starts from the stream's codec parameters and lets each frame tag
 * that is not unspecified override them. The PQ peak comes from the frame's side data first and
 * the stream's second, through peakOf, which prefers the content light level's MaxCLL to the
 * mastering display's maximum luminance. isHdr and needsMapping only test the merged tags.
 */
#include "media/colour/VideoColours.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
#include <libavutil/mastering_display_metadata.h>
}

namespace {
// Keeps the frame's tag unless it equals `unspecified`: a frame tagged AVCOL_PRI_UNSPECIFIED over
// a stream tagged BT.2020 yields BT.2020.
template <typename Tag> Tag either(Tag frame, Tag stream, Tag unspecified)
{
    return frame != unspecified ? frame : stream;
}

// What the content light level or, failing that, the mastering display tells of the brightest
// light: 0 when neither does.
double peakOf(const AVContentLightMetadata* light, const AVMasteringDisplayMetadata* display)
{
    // A MaxCLL of 0 means the level is unknown, so the mastering display is tried next.
    if (light && light->MaxCLL > 0)
        return light->MaxCLL;
    // A zero denominator or a non-positive numerator gives no usable peak, so both cases fall
    // through to 0.
    if (display && display->has_luminance && display->max_luminance.num > 0 && display->max_luminance.den > 0)
        return av_q2d(display->max_luminance);
    return 0.0;
}

double framePeak(const AVFrame& frame)
{
    const AVFrameSideData* light = av_frame_get_side_data(&frame, AV_FRAME_DATA_CONTENT_LIGHT_LEVEL);
    const AVFrameSideData* display = av_frame_get_side_data(&frame, AV_FRAME_DATA_MASTERING_DISPLAY_METADATA);
    // Side data shorter than the struct is treated as absent, so the cast reads only inside the
    // buffer.
    return peakOf(light && light->size >= sizeof(AVContentLightMetadata)
            ? reinterpret_cast<const AVContentLightMetadata*>(light->data)
            : nullptr,
        display && display->size >= sizeof(AVMasteringDisplayMetadata)
            ? reinterpret_cast<const AVMasteringDisplayMetadata*>(display->data)
            : nullptr);
}

double streamPeak(const AVStream& stream)
{
    size_t lightSize = 0;
    size_t displaySize = 0;
    // av_stream_get_side_data returns the payload and writes its size, which guards the casts
    // below the same way framePeak does.
    const uint8_t* light = av_stream_get_side_data(&stream, AV_PKT_DATA_CONTENT_LIGHT_LEVEL, &lightSize);
    const uint8_t* display
        = av_stream_get_side_data(&stream, AV_PKT_DATA_MASTERING_DISPLAY_METADATA, &displaySize);
    return peakOf(light && lightSize >= sizeof(AVContentLightMetadata)
            ? reinterpret_cast<const AVContentLightMetadata*>(light)
            : nullptr,
        display && displaySize >= sizeof(AVMasteringDisplayMetadata)
            ? reinterpret_cast<const AVMasteringDisplayMetadata*>(display)
            : nullptr);
}
} // namespace

VideoColours VideoColours::of(const AVFrame& frame, const AVStream& stream)
{
    // The stream headers are the base, because a decoder may leave the container's tags off its
    // frames.
    VideoColours colours = of(stream);
    colours.primaries = either(frame.color_primaries, colours.primaries, AVCOL_PRI_UNSPECIFIED);
    colours.transfer = either(frame.color_trc, colours.transfer, AVCOL_TRC_UNSPECIFIED);
    colours.matrix = either(frame.colorspace, colours.matrix, AVCOL_SPC_UNSPECIFIED);
    colours.range = either(frame.color_range, colours.range, AVCOL_RANGE_UNSPECIFIED);
    // The peak is looked up again only when the merged transfer is PQ. Otherwise peakNits keeps
    // whatever of(stream) set.
    if (colours.transfer == AVCOL_TRC_SMPTE2084) {
        double peak = framePeak(frame);
        if (peak <= 0.0)
            peak = streamPeak(stream);
        // When neither the frame nor the stream tells a peak, the 1,000-nit default replaces any
        // value the stream lookup left.
        colours.peakNits = peak > 0.0 ? peak : defaultPeakNits;
    }
    return colours;
}

VideoColours VideoColours::of(const AVStream& stream)
{
    const AVCodecParameters& tags = *stream.codecpar;
    VideoColours colours;
    colours.primaries = tags.color_primaries;
    colours.transfer = tags.color_trc;
    colours.matrix = tags.color_space;
    colours.range = tags.color_range;
    // Only the stream is consulted here. A PQ stream without usable side data keeps the member
    // default.
    if (colours.transfer == AVCOL_TRC_SMPTE2084) {
        const double peak = streamPeak(stream);
        if (peak > 0.0)
            colours.peakNits = peak;
    }
    return colours;
}

bool VideoColours::isHdr() const
{
    return transfer == AVCOL_TRC_SMPTE2084 || transfer == AVCOL_TRC_ARIB_STD_B67;
}

bool VideoColours::needsMapping() const
{
    // Only the transfer and the primaries decide this. The matrix and range never do, because a
    // matrix alone is handled without mapping.
    return isHdr() || primaries == AVCOL_PRI_BT2020;
}
