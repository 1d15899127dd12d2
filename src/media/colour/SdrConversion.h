#pragma once

#include "media/colour/VideoColours.h"

extern "C" {
#include <libavutil/frame.h>
}

#include <array>
#include <vector>

// Turns pictures in HDR (PQ, HLG) or BT.2020 colours into BT.709 SDR, the colours of every clip and
// still. The signal becomes light; the light goes from the picture's primaries to BT.709's; HDR
// light passes a tone curve that keeps reference white (203 nits, HLG's 75 % signal) near SDR
// white and rolls the highlights off smoothly up to the content's peak; a colour still outside
// BT.709 is desaturated towards its own luminance until it fits (its hue kept, where clipping each
// channel would shift it); the light then becomes BT.709's signal. SDR light in BT.2020 primaries
// passes no tone curve.
//
// Pictures come scaled to the size they are drawn at, as 16-bit 4:4:4 YCbCr, so that the work
// follows the pixels drawn and a 10-bit source keeps its precision up to here. The transfer
// functions and the HLG system gain are tables; the rest is computed four pixels at a time.
class SdrConversion {
public:
    explicit SdrConversion(const VideoColours& colours);

    // The format of the pictures convert() takes: YCbCr, limited range, with the picture's own
    // matrix (BT.2020's where it tells none), primaries and transfer.
    static constexpr AVPixelFormat inputFormat = AV_PIX_FMT_YUV444P16;
    // The matrix pictures in `colours` come with.
    static AVColorSpace matrixOf(const VideoColours& colours);

    const VideoColours& colours() const { return m_colours; }

    // Converts `picture` (inputFormat) into a picture of the same size in `format`, RGB24 or
    // YUV420P (BT.709, limited range), at `planes`/`strides`.
    void convert(
        const AVFrame& picture, AVPixelFormat format, uint8_t* const planes[], const int strides[]) const;

private:
    enum class Light { pq, hlg, sdr };

    template <Light light, bool yuv>
    void run(const AVFrame& picture, uint8_t* const planes[], const int strides[]) const;

    VideoColours m_colours;
    Light m_light;
    std::array<float, 4> m_toRgb {}; // Cr to R', Cb and Cr to G', Cb to B'
    std::array<float, 9> m_toBt709 {}; // linear light, row by row
    std::array<float, 3> m_luminance {}; // the source primaries' shares of luminance
    // The tone curve, in light where reference white is 1: the identity up to the knee, then a
    // rational curve with the same slope there that reaches 1 at the content's peak.
    float m_knee = 1.0f;
    float m_slope = 1.0f; // the rational curve's slope at the knee, in its own units
    float m_span = 0.0f; // 1 / (peak - knee)
    std::vector<float> m_toLight; // by signal from 0 to 1: light (HLG: scene light, 0 to 1)
    std::vector<float> m_hlgGain; // by scene luminance: the system gain of HLG's display
    std::vector<float> m_toSignal; // by light from 0 to 1: BT.709's signal
};
