#include "media/colour/Scaler.h"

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

int swsColorspace(AVColorSpace matrix, int height)
{
    switch (matrix) {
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
        return height >= 720 ? SWS_CS_ITU709 : SWS_CS_ITU601;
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
    scaleTo(source, source->colorspace, source->color_range, format, size, planes, strides);
}

void Scaler::scaleVideo(const AVFrame* source, const VideoColours& colours, AVPixelFormat format, QSize size,
    uint8_t* const planes[], const int strides[])
{
    bool fullRange = false;
    // Pictures stored as RGB (none a camera records) keep the scaler's colours.
    if (!colours.needsMapping()
        || isRgb(plainFormat(static_cast<AVPixelFormat>(source->format), fullRange))) {
        scaleTo(source, colours.matrix, colours.range, format, size, planes, strides);
        return;
    }
    if (!m_conversion || m_conversion->colours() != colours)
        m_conversion.emplace(colours);
    if (!m_scaled || m_scaled->width != size.width() || m_scaled->height != size.height()) {
        m_scaled = makeFrame([&](AVFrame* frame) {
            frame->format = SdrConversion::inputFormat;
            frame->width = size.width();
            frame->height = size.height();
        });
    }
    scaleTo(source, SdrConversion::matrixOf(colours), colours.range, SdrConversion::inputFormat, size,
        m_scaled->data, m_scaled->linesize, true);
    m_conversion->convert(*m_scaled, format, planes, strides);
}

void Scaler::scaleTo(const AVFrame* source, AVColorSpace matrix, AVColorRange range, AVPixelFormat format,
    QSize size, uint8_t* const planes[], const int strides[], bool keepMatrix)
{
    bool fullRange = range == AVCOL_RANGE_JPEG;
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
    // The destination table is BT.709 also for RGB sources: the scaler's default is BT.601. Where
    // the matrix is kept, the tables are the same, so that YCbCr goes through as it is (only its
    // range made limited); different ones would take it through RGB.
    const bool rgbSource = isRgb(sourceFormat);
    const int* sourceTable
        = sws_getCoefficients(rgbSource ? SWS_CS_DEFAULT : swsColorspace(matrix, source->height));
    sws_setColorspaceDetails(context, sourceTable, rgbSource || fullRange ? 1 : 0,
        keepMatrix ? sourceTable : sws_getCoefficients(SWS_CS_ITU709), isRgb(format) ? 1 : 0, 0, 1 << 16,
        1 << 16);
    sws_scale(context, source->data, source->linesize, 0, source->height, planes, strides);
}
