#pragma once

#include "media/write/Encoder.h"

#include <QSize>

// The one format of every fitted clip, photo or video, so that clips can be joined by stream
// copy: H.264 High at level 4.0 in yuv420p (BT.709, limited range), 1080 × 1920 at a constant
// 30 fps without B-frames, stitchable headers (identical parameter sets whatever the quality or
// the thread count), in a QuickTime movie with its index at the front; sound, where a clip has
// any, is AAC-LC stereo at 48 kHz.
class ClipFormat {
public:
    ClipFormat() = delete;

    static constexpr int width = 1080;
    static constexpr int height = 1920;
    static constexpr int frameRate = 30;
    static constexpr AVRational frameTimeBase { 1, frameRate };
    static constexpr AVPixelFormat pixelFormat = AV_PIX_FMT_YUV420P;
    static constexpr int sampleRate = 48000;
    static constexpr const char* muxer = "mov";
    static QSize size() { return { width, height }; }

    // Two qualities of the same stream format (they differ only in the rate factor).
    enum class Quality { highest, medium };

    // The picture encoder; `threads` is its own thread count, `globalHeader` whether the muxer
    // wants the parameter sets out of band (OutputFile::needsGlobalHeader). Movies joined from
    // clips of another size are encoded alike at their own `frameSize`.
    static Encoder videoEncoder(Quality quality, int threads, bool globalHeader, QSize frameSize = size());
    // The sound encoder; frames go in as planar float, frame size samples each (the last may be
    // shorter), pts counted in samples.
    static Encoder audioEncoder(bool globalHeader);
    // The muxer options of every clip and of movies joined from clips.
    static AVDictionary* muxerOptions();
    // The x264 settings as "key=value" pairs, for tools that must encode exactly alike.
    static const char* x264Params();
    static const char* x264Preset();
    static int rateFactor(Quality quality);
};
