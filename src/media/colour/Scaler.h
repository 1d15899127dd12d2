#pragma once

#include "media/av/AvPtr.h"
#include "media/colour/SdrConversion.h"
#include "media/colour/VideoColours.h"

#include <QSize>
#include <optional>

// Converts pictures to another size and pixel format with one reused scaling context (made anew
// only when the source or the destination changes). YUV output is BT.709 limited range, the
// clip format's colours; the source's own colour matrix and range are honoured.
class Scaler {
public:
    // Scales all of `source` into `planes`/`strides`: a picture of `size` in `format`.
    void scale(const AVFrame* source, AVPixelFormat format, QSize size, uint8_t* const planes[],
        const int strides[]);
    // The same for a decoded video picture in `colours` (VideoColours::of), into RGB24 or YUV420P.
    // A picture in HDR or BT.2020 colours becomes BT.709 SDR (SdrConversion) once scaled, so that
    // the conversion works on the pixels drawn; its scaled picture is held between calls.
    void scaleVideo(const AVFrame* source, const VideoColours& colours, AVPixelFormat format, QSize size,
        uint8_t* const planes[], const int strides[]);

private:
    // With `keepMatrix`, YUV output keeps the source's matrix (else BT.709's).
    void scaleTo(const AVFrame* source, AVColorSpace matrix, AVColorRange range, AVPixelFormat format,
        QSize size, uint8_t* const planes[], const int strides[], bool keepMatrix = false);

    SwsContextPtr m_context;
    std::optional<SdrConversion> m_conversion;
    AvFramePtr m_scaled; // the picture scaled for the conversion
};
