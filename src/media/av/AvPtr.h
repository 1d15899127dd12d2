#pragma once

#include "media/av/MediaError.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/frame.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <memory>

// Owning pointers for the FFmpeg objects the media layer holds, each freed with its own function.
struct AvFrameFree {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct AvPacketFree {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct AvCodecContextFree {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct SwsContextFree {
    void operator()(SwsContext* context) const { sws_freeContext(context); }
};
struct SwrContextFree {
    void operator()(SwrContext* context) const { swr_free(&context); }
};
struct AvAudioFifoFree {
    void operator()(AVAudioFifo* fifo) const { av_audio_fifo_free(fifo); }
};

using AvFramePtr = std::unique_ptr<AVFrame, AvFrameFree>;
using AvPacketPtr = std::unique_ptr<AVPacket, AvPacketFree>;
using AvCodecContextPtr = std::unique_ptr<AVCodecContext, AvCodecContextFree>;
using SwsContextPtr = std::unique_ptr<SwsContext, SwsContextFree>;
using SwrContextPtr = std::unique_ptr<SwrContext, SwrContextFree>;
using AvAudioFifoPtr = std::unique_ptr<AVAudioFifo, AvAudioFifoFree>;

inline AvFramePtr makeFrame()
{
    AvFramePtr frame(av_frame_alloc());
    if (!frame)
        throw MediaError::fromAv(AVERROR(ENOMEM), QStringLiteral("allocate frame"));
    return frame;
}

inline AvPacketPtr makePacket()
{
    AvPacketPtr packet(av_packet_alloc());
    if (!packet)
        throw MediaError::fromAv(AVERROR(ENOMEM), QStringLiteral("allocate packet"));
    return packet;
}

// A frame with its own buffers for a picture or for sound; the fields that say which (format,
// width and height, or sample count, sample rate and channel layout) must be set by `setup`.
template <typename Setup> AvFramePtr makeFrame(Setup setup)
{
    AvFramePtr frame = makeFrame();
    setup(frame.get());
    MediaError::check(av_frame_get_buffer(frame.get(), 0), "allocate frame buffer");
    return frame;
}
