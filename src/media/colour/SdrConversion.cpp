#include "media/colour/SdrConversion.h"

#include "media/av/MediaError.h"

extern "C" {
#include <libavutil/csp.h>
}

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace {
// Light is counted in units of HDR reference white, which becomes SDR white.
constexpr double REFERENCE_WHITE_NITS = 203.0;
// HLG is shown as a display of 1,000 nits shows it (system gamma 1.2), on which 75 % signal is
// reference white.
constexpr double HLG_DISPLAY_NITS = 1000.0;
constexpr double HLG_SYSTEM_GAMMA = 1.2;
// SDR signal (BT.709's, and BT.2020's, which shares its curve) is light as a BT.1886 display with
// its black at zero shows it.
constexpr double SDR_GAMMA = 2.4;
// Light up to this share of reference white keeps its level. Measured on colour bars: with 0.8,
// reference white lands at 90 % light (95 % signal) and the bars of 75 % stay as they are.
constexpr double KNEE = 0.8;

// The signal's transfer table has 16,384 steps: a sixteenth of a 10-bit step.
constexpr int SIGNAL_STEPS = 1 << 14;
// Tables by light from 0 to 1 are read with a float's exponent and top mantissa bits: 512 steps an
// octave (0.14 % apart), down to 2^-24, where BT.709's signal is a quarter of an 8-bit step.
constexpr int LIGHT_STEP_BITS = 9;
constexpr int LIGHT_OCTAVES = 24;
constexpr int LIGHT_ENTRIES = (LIGHT_OCTAVES << LIGHT_STEP_BITS) + 1;
// Pixels of a row worked at once: their values between the steps stay in the first-level cache.
constexpr int CHUNK = 256;
constexpr int LANES = 4;

constexpr float BT709_RED = 0.2126f;
constexpr float BT709_GREEN = 0.7152f;
constexpr float BT709_BLUE = 0.0722f;

using Floats = float __attribute__((vector_size(16)));
using Ints = int32_t __attribute__((vector_size(16)));

Floats splat(float value)
{
    return Floats { value, value, value, value };
}

Floats minOf(Floats a, Floats b)
{
    return a < b ? a : b;
}

Floats maxOf(Floats a, Floats b)
{
    return a > b ? a : b;
}

Floats load(const float* values)
{
    Floats vector;
    std::memcpy(&vector, values, sizeof vector);
    return vector;
}

Floats load(const uint16_t* values)
{
    using Shorts = uint16_t __attribute__((vector_size(8)));
    Shorts vector;
    std::memcpy(&vector, values, sizeof vector);
    return __builtin_convertvector(vector, Floats);
}

template <typename Vector, typename Value> void store(Value* values, Vector vector)
{
    static_assert(sizeof(Value) * LANES == sizeof(Vector));
    std::memcpy(values, &vector, sizeof vector);
}

// The entry of a table by light: 0 for 2^-24 and below (and anything negative), the last one for 1
// and above.
Ints lightIndex(Floats light)
{
    constexpr int first = (127 - LIGHT_OCTAVES) << LIGHT_STEP_BITS;
    const Ints index = (std::bit_cast<Ints>(light) >> (23 - LIGHT_STEP_BITS)) - first;
    const Ints none = { 0, 0, 0, 0 };
    const Ints last = none + (LIGHT_ENTRIES - 1);
    const Ints above = index < none ? none : index;
    return above > last ? last : above;
}

// The light an entry of such a table stands for: the middle of its step.
double lightAt(int index)
{
    if (index == 0)
        return 0.0;
    if (index == LIGHT_ENTRIES - 1)
        return 1.0;
    const int step = index & ((1 << LIGHT_STEP_BITS) - 1);
    return std::ldexp(
        1.0 + (step + 0.5) / (1 << LIGHT_STEP_BITS), (index >> LIGHT_STEP_BITS) - LIGHT_OCTAVES);
}

// SMPTE ST 2084: signal (0 to 1) to nits.
double pqNits(double signal)
{
    constexpr double m1 = 2610.0 / 16384.0;
    constexpr double m2 = 2523.0 / 4096.0 * 128.0;
    constexpr double c1 = 3424.0 / 4096.0;
    constexpr double c2 = 2413.0 / 4096.0 * 32.0;
    constexpr double c3 = 2392.0 / 4096.0 * 32.0;
    const double power = std::pow(signal, 1.0 / m2);
    return 10000.0 * std::pow(std::max(power - c1, 0.0) / (c2 - c3 * power), 1.0 / m1);
}

// ARIB STD-B67's inverse OETF: signal (0 to 1) to scene light (0 to 1).
double hlgSceneLight(double signal)
{
    constexpr double a = 0.17883277;
    constexpr double b = 1.0 - 4.0 * a;
    const double c = 0.5 - a * std::log(4.0 * a);
    return signal <= 0.5 ? signal * signal / 3.0 : (std::exp((signal - c) / a) + b) / 12.0;
}

using Matrix = std::array<double, 9>;

Matrix product(const Matrix& a, const Matrix& b)
{
    Matrix result {};
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            for (int k = 0; k < 3; ++k)
                result[row * 3 + column] += a[row * 3 + k] * b[k * 3 + column];
        }
    }
    return result;
}

Matrix inverse(const Matrix& m)
{
    const double determinant = m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6])
        + m[2] * (m[3] * m[7] - m[4] * m[6]);
    const Matrix adjugate { m[4] * m[8] - m[5] * m[7], m[2] * m[7] - m[1] * m[8], m[1] * m[5] - m[2] * m[4],
        m[5] * m[6] - m[3] * m[8], m[0] * m[8] - m[2] * m[6], m[2] * m[3] - m[0] * m[5],
        m[3] * m[7] - m[4] * m[6], m[1] * m[6] - m[0] * m[7], m[0] * m[4] - m[1] * m[3] };
    Matrix result {};
    for (int i = 0; i < 9; ++i)
        result[i] = adjugate[i] / determinant;
    return result;
}

// Linear RGB in `primaries` to CIE XYZ, white at Y = 1.
Matrix rgbToXyz(const AVColorPrimariesDesc& primaries)
{
    const auto column = [](const AVCIExy& point) {
        const double x = av_q2d(point.x);
        const double y = av_q2d(point.y);
        return std::array<double, 3> { x / y, 1.0, (1.0 - x - y) / y };
    };
    const auto red = column(primaries.prim.r);
    const auto green = column(primaries.prim.g);
    const auto blue = column(primaries.prim.b);
    const auto white = column(primaries.wp);
    const Matrix unscaled { red[0], green[0], blue[0], red[1], green[1], blue[1], red[2], green[2], blue[2] };
    const Matrix toUnscaled = inverse(unscaled);
    Matrix result {};
    for (int column = 0; column < 3; ++column) {
        const double scale = toUnscaled[column * 3] * white[0] + toUnscaled[column * 3 + 1] * white[1]
            + toUnscaled[column * 3 + 2] * white[2];
        for (int row = 0; row < 3; ++row)
            result[row * 3 + column] = unscaled[row * 3 + column] * scale;
    }
    return result;
}

// The steps of the conversion, in the order run() takes them. Each is inlined there (fitGamut too),
// where the compiler sees that the chunk's arrays are run()'s own and overlap no table: called, the
// steps' loops were not all vectorised, and a conversion took up to 6 % more instructions.

// A chunk's columns: `count` pixels from `left`, worked in `padded`, whole groups of lanes. The
// lanes past the row's end read the line's padding; their values go nowhere.
struct Span {
    int left;
    int count;
    int padded;

    Span(int left, int width)
        : left(left)
        , count(std::min(CHUNK, width - left))
        , padded((count + LANES - 1) / LANES * LANES)
    {
    }
};

// A step's values for a chunk of a row, channel by channel (red, green, blue).
template <typename Value> struct alignas(16) Channels {
    Value values[3][CHUNK];

    Value* operator[](int channel) { return values[channel]; }
    const Value* operator[](int channel) const { return values[channel]; }
};
// Entries of the table the next step looks up.
using Entries = Channels<int32_t>;

// 16-bit limited range: 8-bit's levels times 256.
constexpr float LUMA_BLACK = 16.0f * 256.0f;
constexpr float LUMA_SCALE = 1.0f / (219.0f * 256.0f);
constexpr float CHROMA_ZERO = 128.0f * 256.0f;
constexpr float CHROMA_SCALE = 1.0f / (224.0f * 256.0f);

// The entry of the signal's table for each of a signal's four values, clamped to 0 to 1.
Ints signalIndex(Floats signal)
{
    return __builtin_convertvector(
        minOf(maxOf(signal, splat(0.0f)), splat(1.0f)) * static_cast<float>(SIGNAL_STEPS - 1) + 0.5f, Ints);
}

const uint16_t* line(const AVFrame& picture, int plane, int row)
{
    return reinterpret_cast<const uint16_t*>(
        picture.data[plane] + static_cast<ptrdiff_t>(row) * picture.linesize[plane]);
}

// Row `y` of `picture` in `span`, YCbCr, as R'G'B' signal: entries of the signal's table. `toRgb`
// holds the matrix's factors (Cr to R', Cb and Cr to G', Cb to B').
[[gnu::always_inline]] inline void readSignal(
    const AVFrame& picture, int y, Span span, const std::array<float, 4>& toRgb, Entries& entries)
{
    const uint16_t* lumaIn = line(picture, 0, y) + span.left;
    const uint16_t* blueIn = line(picture, 1, y) + span.left;
    const uint16_t* redIn = line(picture, 2, y) + span.left;
    for (int x = 0; x < span.padded; x += LANES) {
        const Floats lumaSignal = (load(lumaIn + x) - LUMA_BLACK) * LUMA_SCALE;
        const Floats blueDifference = (load(blueIn + x) - CHROMA_ZERO) * CHROMA_SCALE;
        const Floats redDifference = (load(redIn + x) - CHROMA_ZERO) * CHROMA_SCALE;
        store(entries[0] + x, signalIndex(lumaSignal + toRgb[0] * redDifference));
        store(entries[1] + x, signalIndex(lumaSignal + toRgb[1] * blueDifference + toRgb[2] * redDifference));
        store(entries[2] + x, signalIndex(lumaSignal + toRgb[3] * blueDifference));
    }
    // The padding's lanes go on as black, whatever the padding holds.
    for (int x = span.count; x < span.padded; ++x)
        entries[0][x] = entries[1][x] = entries[2][x] = 0;
}

// The first `count` values of `table` at `entries`, one at a time.
[[gnu::always_inline]] inline void lookUp(
    const float* table, const Entries& entries, int count, Channels<float>& values)
{
    for (int x = 0; x < count; ++x) {
        values[0][x] = table[entries[0][x]];
        values[1][x] = table[entries[1][x]];
        values[2][x] = table[entries[2][x]];
    }
}

// HLG's scene light as its display shows it: scaled by the system gain of its luminance (the
// source primaries' shares in `luminance`, the gain by light in `gain`).
[[gnu::always_inline]] inline void showOnHlgDisplay(const std::array<float, 3>& luminance, const float* gain,
    int padded, Entries& entries, Channels<float>& lit)
{
    for (int x = 0; x < padded; x += LANES) {
        store(entries[0] + x,
            lightIndex(luminance[0] * load(lit[0] + x) + luminance[1] * load(lit[1] + x)
                + luminance[2] * load(lit[2] + x)));
    }
    for (int x = 0; x < padded; ++x) {
        const float scale = gain[entries[0][x]];
        lit[0][x] *= scale;
        lit[1][x] *= scale;
        lit[2][x] *= scale;
    }
}

// The tone curve on a colour's largest channel, in light where reference white is 1: the identity
// up to the knee, then a rational curve with `slope` there (in its own units) that reaches 1 at the
// content's peak, 1 / `span` above the knee.
struct ToneCurve {
    float knee;
    float slope;
    float span;

    // Scales each colour by what the curve makes of its largest channel: its hue and saturation stay.
    [[gnu::always_inline]] void apply(Floats& red, Floats& green, Floats& blue) const
    {
        const Floats top = maxOf(red, maxOf(green, blue));
        const Floats t = (top - knee) * span;
        const Floats curve
            = minOf(knee + (1.0f - knee) * slope * t / (1.0f + (slope - 1.0f) * t), splat(1.0f));
        const Floats gain = top > knee ? curve / maxOf(top, splat(knee)) : splat(1.0f);
        red *= gain;
        green *= gain;
        blue *= gain;
    }
};

// Desaturates colours outside 0 to 1 towards their own luminance until they fit: the hue stays,
// where clipping each channel would shift it.
[[gnu::always_inline]] inline void fitGamut(Floats& red, Floats& green, Floats& blue)
{
    const Floats low = minOf(red, minOf(green, blue));
    const Floats high = maxOf(red, maxOf(green, blue));
    const Ints outside = (low < 0.0f) | (high > 1.0f);
    if (!(outside[0] | outside[1] | outside[2] | outside[3]))
        return;
    const Floats luminance
        = minOf(maxOf(BT709_RED * red + BT709_GREEN * green + BT709_BLUE * blue, splat(0.0f)), splat(1.0f));
    // Both quotients are computed in every lane; the guard keeps the unused ones finite.
    const Floats guard = splat(1e-9f);
    const Floats toZero = low < 0.0f ? luminance / maxOf(luminance - low, guard) : splat(1.0f);
    const Floats toOne = high > 1.0f ? (1.0f - luminance) / maxOf(high - luminance, guard) : splat(1.0f);
    const Floats kept = minOf(toZero, toOne);
    red = luminance + kept * (red - luminance);
    green = luminance + kept * (green - luminance);
    blue = luminance + kept * (blue - luminance);
}

// Light in the source's primaries (`m`, row by row, takes it to BT.709's) as BT.709's light within
// its gamut, HDR's through the tone curve: entries of the tables by light.
template <bool toneMapped>
[[gnu::always_inline]] inline void toBt709Light(
    const std::array<float, 9>& m, ToneCurve tone, const Channels<float>& lit, int padded, Entries& entries)
{
    for (int x = 0; x < padded; x += LANES) {
        const Floats r0 = load(lit[0] + x);
        const Floats g0 = load(lit[1] + x);
        const Floats b0 = load(lit[2] + x);
        Floats red = m[0] * r0 + m[1] * g0 + m[2] * b0;
        Floats green = m[3] * r0 + m[4] * g0 + m[5] * b0;
        Floats blue = m[6] * r0 + m[7] * g0 + m[8] * b0;
        if constexpr (toneMapped)
            tone.apply(red, green, blue);
        fitGamut(red, green, blue);
        store(entries[0] + x, lightIndex(red));
        store(entries[1] + x, lightIndex(green));
        store(entries[2] + x, lightIndex(blue));
    }
}

uint8_t toByte(float value)
{
    return static_cast<uint8_t>(value + 0.5f);
}

uint8_t* outputLine(uint8_t* const planes[], const int strides[], int plane, int row)
{
    return planes[plane] + static_cast<ptrdiff_t>(row) * strides[plane];
}

// BT.709's signal as 8-bit limited-range luma.
[[gnu::always_inline]] inline void putLuma(const Channels<float>& signal, int count, uint8_t* luma)
{
    for (int x = 0; x < count; ++x)
        luma[x] = toByte(16.0f
            + 219.0f * (BT709_RED * signal[0][x] + BT709_GREEN * signal[1][x] + BT709_BLUE * signal[2][x]));
}

// BT.709's signal as RGB24.
[[gnu::always_inline]] inline void putRgb(const Channels<float>& signal, int count, uint8_t* rgb)
{
    for (int x = 0; x < count; ++x) {
        rgb[3 * x] = toByte(255.0f * signal[0][x]);
        rgb[3 * x + 1] = toByte(255.0f * signal[1][x]);
        rgb[3 * x + 2] = toByte(255.0f * signal[2][x]);
    }
}

// BT.709's signal of a pair of rows (`upper` and `lower`, the same at an odd height's end) as 8-bit
// limited-range 4:2:0 chroma: each of its pixels from the mean colour of two by two.
[[gnu::always_inline]] inline void putChroma(const Channels<float>& upper, const Channels<float>& lower,
    int count, uint8_t* blueDifference, uint8_t* redDifference)
{
    for (int x = 0; x < count; x += 2) {
        const int next = std::min(x + 1, count - 1);
        const auto mean = [&](int channel) {
            return 0.25f
                * (upper[channel][x] + upper[channel][next] + lower[channel][x] + lower[channel][next]);
        };
        const float red = mean(0);
        const float blue = mean(2);
        const float luma = BT709_RED * red + BT709_GREEN * mean(1) + BT709_BLUE * blue;
        blueDifference[x / 2] = toByte(128.0f + 224.0f * (blue - luma) / 1.8556f);
        redDifference[x / 2] = toByte(128.0f + 224.0f * (red - luma) / 1.5748f);
    }
}
} // namespace

SdrConversion::SdrConversion(const VideoColours& colours)
    : m_colours(colours)
    , m_light(colours.transfer == AVCOL_TRC_SMPTE2084      ? Light::pq
              : colours.transfer == AVCOL_TRC_ARIB_STD_B67 ? Light::hlg
                                                           : Light::sdr)
{
    // HDR is recorded in BT.2020's primaries: untagged ones are taken as those.
    const AVColorPrimariesDesc* source = av_csp_primaries_desc_from_id(colours.primaries);
    if (!source)
        source = av_csp_primaries_desc_from_id(AVCOL_PRI_BT2020);
    const Matrix sourceToXyz = rgbToXyz(*source);
    const Matrix toBt709
        = product(inverse(rgbToXyz(*av_csp_primaries_desc_from_id(AVCOL_PRI_BT709))), sourceToXyz);
    for (int i = 0; i < 9; ++i)
        m_toBt709[i] = static_cast<float>(toBt709[i]);
    for (int i = 0; i < 3; ++i)
        m_luminance[i] = static_cast<float>(sourceToXyz[3 + i]);

    const AVLumaCoefficients* luma = av_csp_luma_coeffs_from_avcsp(matrixOf(colours));
    if (!luma)
        luma = av_csp_luma_coeffs_from_avcsp(AVCOL_SPC_BT2020_NCL);
    const double kr = av_q2d(luma->cr);
    const double kb = av_q2d(luma->cb);
    const double kg = 1.0 - kr - kb;
    m_toRgb = { static_cast<float>(2.0 * (1.0 - kr)), static_cast<float>(-2.0 * (1.0 - kb) * kb / kg),
        static_cast<float>(-2.0 * (1.0 - kr) * kr / kg), static_cast<float>(2.0 * (1.0 - kb)) };

    m_toLight.resize(SIGNAL_STEPS);
    for (int i = 0; i < SIGNAL_STEPS; ++i) {
        const double signal = static_cast<double>(i) / (SIGNAL_STEPS - 1);
        switch (m_light) {
        case Light::pq:
            m_toLight[i] = static_cast<float>(pqNits(signal) / REFERENCE_WHITE_NITS);
            break;
        case Light::hlg:
            m_toLight[i] = static_cast<float>(hlgSceneLight(signal));
            break;
        case Light::sdr:
            m_toLight[i] = static_cast<float>(std::pow(signal, SDR_GAMMA));
            break;
        }
    }
    m_toSignal.resize(LIGHT_ENTRIES);
    for (int i = 0; i < LIGHT_ENTRIES; ++i)
        m_toSignal[i] = static_cast<float>(std::pow(lightAt(i), 1.0 / SDR_GAMMA));
    if (m_light == Light::hlg) {
        m_hlgGain.resize(LIGHT_ENTRIES);
        for (int i = 0; i < LIGHT_ENTRIES; ++i) {
            m_hlgGain[i] = static_cast<float>(
                HLG_DISPLAY_NITS / REFERENCE_WHITE_NITS * std::pow(lightAt(i), HLG_SYSTEM_GAMMA - 1.0));
        }
    }
    if (m_light != Light::sdr) {
        const double peak
            = (m_light == Light::hlg ? HLG_DISPLAY_NITS : colours.peakNits) / REFERENCE_WHITE_NITS;
        // Content that never passes reference white needs no curve: light above it (none, as the
        // content tells) is only scaled back to it.
        if (peak > 1.0) {
            m_knee = static_cast<float>(KNEE);
            m_slope = static_cast<float>((peak - KNEE) / (1.0 - KNEE));
            m_span = static_cast<float>(1.0 / (peak - KNEE));
        }
    }
}

AVColorSpace SdrConversion::matrixOf(const VideoColours& colours)
{
    return colours.matrix == AVCOL_SPC_UNSPECIFIED ? AVCOL_SPC_BT2020_NCL : colours.matrix;
}

void SdrConversion::convert(
    const AVFrame& picture, AVPixelFormat format, uint8_t* const planes[], const int strides[]) const
{
    if (picture.format != inputFormat || (format != AV_PIX_FMT_RGB24 && format != AV_PIX_FMT_YUV420P))
        throw MediaError(AVERROR(EINVAL), QStringLiteral("convert colours: unsupported picture format"));
    const bool yuv = format == AV_PIX_FMT_YUV420P;
    switch (m_light) {
    case Light::pq:
        return yuv ? run<Light::pq, true>(picture, planes, strides)
                   : run<Light::pq, false>(picture, planes, strides);
    case Light::hlg:
        return yuv ? run<Light::hlg, true>(picture, planes, strides)
                   : run<Light::hlg, false>(picture, planes, strides);
    case Light::sdr:
        return yuv ? run<Light::sdr, true>(picture, planes, strides)
                   : run<Light::sdr, false>(picture, planes, strides);
    }
}

template <SdrConversion::Light light, bool yuv>
void SdrConversion::run(const AVFrame& picture, uint8_t* const planes[], const int strides[]) const
{
    // Each step runs over a chunk of a row before the next: the table look-ups one at a time, the
    // arithmetic four lanes at a time. Rows go in pairs, whose mean colours give 4:2:0's chroma.
    Entries entries;
    Channels<float> lit;
    Channels<float> signal[2];
    const ToneCurve tone { m_knee, m_slope, m_span };
    for (int row = 0; row < picture.height; row += 2) {
        const int rows = std::min(2, picture.height - row);
        for (int left = 0; left < picture.width; left += CHUNK) {
            const Span span(left, picture.width);
            for (int r = 0; r < rows; ++r) {
                readSignal(picture, row + r, span, m_toRgb, entries);
                lookUp(m_toLight.data(), entries, span.padded, lit);
                if constexpr (light == Light::hlg)
                    showOnHlgDisplay(m_luminance, m_hlgGain.data(), span.padded, entries, lit);
                toBt709Light<light != Light::sdr>(m_toBt709, tone, lit, span.padded, entries);
                lookUp(m_toSignal.data(), entries, span.count, signal[r]);
                if constexpr (yuv)
                    putLuma(signal[r], span.count, outputLine(planes, strides, 0, row + r) + left);
                else
                    putRgb(signal[r], span.count, outputLine(planes, strides, 0, row + r) + 3 * left);
            }
            if constexpr (yuv) {
                putChroma(signal[0], signal[rows - 1], span.count,
                    outputLine(planes, strides, 1, row / 2) + left / 2,
                    outputLine(planes, strides, 2, row / 2) + left / 2);
            }
        }
    }
}
