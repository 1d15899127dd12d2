#include "media/write/ClipFormat.h"

extern "C" {
#include <libavutil/channel_layout.h>
}

namespace {
AvCodecContextPtr newContext(const char* encoderName)
{
    const AVCodec* codec = avcodec_find_encoder_by_name(encoderName);
    if (!codec)
        throw MediaError::fromAv(
            AVERROR_ENCODER_NOT_FOUND, QStringLiteral("find encoder %1").arg(encoderName));
    AvCodecContextPtr context(avcodec_alloc_context3(codec));
    if (!context)
        throw MediaError::fromAv(AVERROR(ENOMEM), QStringLiteral("allocate encoder"));
    return context;
}
} // namespace

const char* ClipFormat::x264Preset()
{
    return "fast";
}

const char* ClipFormat::x264Params()
{
    // stitchable: parameter sets that do not depend on the content or the rate factor.
    // The rest keeps an encoder small, so that a batch runs one single-threaded encoder a core
    // within CodecJob's budget (the fastest way to fit many files): every frame an encoder holds
    // is 11.5 MB at the clip size. A clip is at most 45 frames; 3 frames of look-ahead, decided
    // in the encoding thread itself (sync-lookahead=0: no frames buffered for a look-ahead
    // thread), and one reference frame. Measured over three kinds of footage against 10 frames
    // of look-ahead and two references: 7 to 8 % more bits at the same picture quality (PSNR),
    // and about 25 MB rather than 60 MB of frames an encoder.
    return "stitchable=1:rc-lookahead=3:sync-lookahead=0:ref=1";
}

int ClipFormat::rateFactor(Quality quality)
{
    return quality == Quality::highest ? 18 : 23;
}

Encoder ClipFormat::videoEncoder(Quality quality, int threads, bool globalHeader, QSize frameSize)
{
    AvCodecContextPtr context = newContext("libx264");
    context->width = frameSize.width();
    context->height = frameSize.height();
    context->pix_fmt = pixelFormat;
    context->time_base = frameTimeBase;
    context->framerate = { frameRate, 1 };
    context->sample_aspect_ratio = { 1, 1 };
    context->color_range = AVCOL_RANGE_MPEG;
    context->color_primaries = AVCOL_PRI_BT709;
    context->color_trc = AVCOL_TRC_BT709;
    context->colorspace = AVCOL_SPC_BT709;
    context->level = 40;
    context->max_b_frames = 0;
    context->thread_count = threads;
    if (globalHeader)
        context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "preset", x264Preset(), 0);
    av_dict_set(&options, "profile", "high", 0);
    av_dict_set_int(&options, "crf", rateFactor(quality), 0);
    av_dict_set(&options, "x264-params", x264Params(), 0);
    return Encoder(std::move(context), options);
}

Encoder ClipFormat::audioEncoder(bool globalHeader)
{
    AvCodecContextPtr context = newContext("aac");
    context->sample_fmt = AV_SAMPLE_FMT_FLTP;
    context->sample_rate = sampleRate;
    av_channel_layout_default(&context->ch_layout, 2);
    context->time_base = { 1, sampleRate };
    context->bit_rate = 128000;
    if (globalHeader)
        context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    return Encoder(std::move(context), nullptr);
}

AVDictionary* ClipFormat::muxerOptions()
{
    AVDictionary* options = nullptr;
    av_dict_set(&options, "movflags", "+faststart", 0);
    return options;
}
