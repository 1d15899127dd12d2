#pragma once

extern "C" {
#include <libavutil/pixfmt.h>
}

struct AVFrame;
struct AVStream;

// The colours a decoded video picture is in: what its frame tags, and where the frame tells
// nothing, what its stream's headers do (a decoder may leave tags the container holds off its
// frames).
struct VideoColours {
    AVColorPrimaries primaries = AVCOL_PRI_UNSPECIFIED;
    AVColorTransferCharacteristic transfer = AVCOL_TRC_UNSPECIFIED;
    AVColorSpace matrix = AVCOL_SPC_UNSPECIFIED;
    AVColorRange range = AVCOL_RANGE_UNSPECIFIED;
    // PQ only, in nits: the brightest light the content holds, from its content light level or
    // else its mastering display (the frame's, else the stream's); 1,000 where neither tells.
    double peakNits = defaultPeakNits;

    static constexpr double defaultPeakNits = 1000.0;

    static VideoColours of(const AVFrame& frame, const AVStream& stream);
    // What the stream's headers alone tell, before any picture is decoded.
    static VideoColours of(const AVStream& stream);

    // PQ (SMPTE ST 2084) or HLG (ARIB STD-B67).
    bool isHdr() const;
    // Whether pictures in these colours need more than a matrix to become BT.709 SDR: HDR, or
    // BT.2020 primaries.
    bool needsMapping() const;

    bool operator==(const VideoColours&) const = default;
};
