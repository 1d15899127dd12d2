/*
 * Converts decoded pictures with swscale. The "J" formats are first spelt as their plain forms
 * with full range flagged, and the source's colour matrix comes from its tag or, when untagged,
 * from its height. The context's ownership passes to sws_getCachedContext and comes back as
 * whatever it returns, so a failed conversion leaves none cached.
 */
#include "media/Scaler.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

namespace {
// The "J" formats are their plain counterparts in full range; the scaler wants them spelt so.
AVPixelFormat plainFormat(AVPixelFormat format, bool& fullRange)
{
    switch (format) {
    case AV_PIX_FMT_YUVJ420P:
        fullRange = true;
        return AV_PIX_FMT_YUV420P;
    case AV_PIX_FMT_YUVJ422P:
        fullRange = true;
        return AV_PIX_FMT_YUV422P;
    case AV_PIX_FMT_YUVJ444P:
        fullRange = true;
        return AV_PIX_FMT_YUV444P;
    case AV_PIX_FMT_YUVJ440P:
        fullRange = true;
        return AV_PIX_FMT_YUV440P;
    default:
        return format;
    }
}

// Maps the frame's colour-space tag to swscale's coefficient table; constant and non-constant
// luminance BT.2020 share one table.
int swsColorspace(const AVFrame* frame)
{
    switch (frame->colorspace) {
    case AVCOL_SPC_BT709:
        return SWS_CS_ITU709;
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL:
        return SWS_CS_BT2020;
    case AVCOL_SPC_BT470BG:
    case AVCOL_SPC_SMPTE170M:
        return SWS_CS_ITU601;
    default:
        // Untagged pictures: HD sizes are BT.709 by convention, smaller ones BT.601.
        return frame->height >= 720 ? SWS_CS_ITU709 : SWS_CS_ITU601;
    }
}

bool isRgb(AVPixelFormat format)
{
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(format);
    return descriptor && (descriptor->flags & AV_PIX_FMT_FLAG_RGB);
}
} // namespace

void Scaler::scale(
    const AVFrame* source, AVPixelFormat format, QSize size, uint8_t* const planes[], const int strides[])
{
    // plainFormat only ever sets this to true, so a "J" format counts as full range whatever the
    // tag says.
    bool fullRange = source->color_range == AVCOL_RANGE_JPEG;
    const AVPixelFormat sourceFormat = plainFormat(static_cast<AVPixelFormat>(source->format), fullRange);
    SwsContext* context = sws_getCachedContext(m_context.release(), source->width, source->height,
        sourceFormat, size.width(), size.height(), format, SWS_BICUBIC, nullptr, nullptr, nullptr);
    m_context.reset(context);
    if (!context)
        throw MediaError(AVERROR(EINVAL),
            QStringLiteral("scale: cannot convert %1 × %2 %3")
                .arg(source->width)
                .arg(source->height)
                .arg(QString::fromUtf8(av_get_pix_fmt_name(sourceFormat))));
    // The destination table is BT.709 also for RGB sources: the scaler's default is BT.601.
    const bool rgbSource = isRgb(sourceFormat);
    // Source table and range, BT.709 destination table and range (1 for RGB output, 0 for
    // limited-range YUV), then brightness 0 and contrast and saturation 1 << 16, which is 1.0 in
    // 16.16 fixed point.
    sws_setColorspaceDetails(context, sws_getCoefficients(rgbSource ? SWS_CS_DEFAULT : swsColorspace(source)),
        rgbSource || fullRange ? 1 : 0, sws_getCoefficients(SWS_CS_ITU709), isRgb(format) ? 1 : 0, 0, 1 << 16,
        1 << 16);
    sws_scale(context, source->data, source->linesize, 0, source->height, planes, strides);
}
