/*
 * Produces a source's sound as stereo planar float at the clip's sample rate, in frames sized by
 * the caller. next() asks fill() for enough samples. fill() decodes into m_decoded and hands each
 * frame to append(), which sets the resampler up from the first frame, converts, trims sound from
 * before the start and queues the rest in an audio FIFO. Leading silence is counted in m_silence
 * and handed out before any FIFO data, while m_given keeps the pts running across both.
 */
#include "media/fit/ClipAudio.h"

#include "media/write/ClipFormat.h"

extern "C" {
#include <libavutil/channel_layout.h>
}

#include <algorithm>
#include <cmath>

namespace {
constexpr AVSampleFormat clipSampleFormat = AV_SAMPLE_FMT_FLTP;
constexpr int clipChannels = 2;
} // namespace

ClipAudio::ClipAudio(const QString& path, InputFile::Control control)
    : m_source(
        path, AVMEDIA_TYPE_AUDIO, 1, InputFile::Probe::quick, InputFile::Damage::tolerate, std::move(control))
    , m_fifo(av_audio_fifo_alloc(clipSampleFormat, clipChannels, 4096))
    , m_decoded(makeFrame())
{
    // av_audio_fifo_alloc returns null when it fails. The 4096 is only the starting capacity,
    // because writes grow the FIFO.
    if (!m_fifo)
        throw MediaError::fromAv(AVERROR(ENOMEM), QStringLiteral("allocate sound buffer"));
}

AVFrame* ClipAudio::next(int frameSize, int64_t endSample)
{
    // This is clamped to the samples left before endSample: frameSize 1024, endSample 48000 and
    // m_given 47500 give 500.
    const int wanted = static_cast<int>(std::min<int64_t>(frameSize, endSample - m_given));
    if (wanted <= 0)
        return nullptr;
    fill(wanted);
    // Silence goes out in frames of its own and is never mixed with sound in one frame.
    const bool silent = m_silence > 0;
    const int count = silent ? static_cast<int>(std::min<int64_t>(wanted, m_silence))
                             : std::min(wanted, av_audio_fifo_size(m_fifo.get()));
    // Zero happens only when the source has ended and the FIFO is empty. fill() stops early only
    // at the end, and pending silence is always positive.
    if (count == 0)
        return nullptr;
    // Replacing m_out releases the frame returned before, which is why a frame stays valid only
    // until the next call.
    m_out = makeFrame([&](AVFrame* frame) {
        frame->format = clipSampleFormat;
        frame->sample_rate = ClipFormat::sampleRate;
        frame->nb_samples = count;
        av_channel_layout_default(&frame->ch_layout, clipChannels);
    });
    if (silent) {
        av_samples_set_silence(m_out->data, 0, count, clipChannels, clipSampleFormat);
        m_silence -= count;
    } else if (av_audio_fifo_read(m_fifo.get(), reinterpret_cast<void**>(m_out->data), count) < count) {
        throw MediaError::fromAv(AVERROR_BUG, QStringLiteral("read sound buffer"));
    }
    // The pts counts samples. Silence and sound share one count, so the first sound sample's pts
    // equals the length of the silence.
    m_out->pts = m_given;
    m_given += count;
    return m_out.get();
}

void ClipAudio::fill(int wanted)
{
    // Decodes until the FIFO holds `wanted` samples. Once the source ends, the loop stops and
    // leaves a shorter tail.
    while (!m_ended && av_audio_fifo_size(m_fifo.get()) < wanted) {
        if (m_source.read(m_decoded.get())) {
            append(m_decoded.get());
            av_frame_unref(m_decoded.get());
        } else {
            m_ended = true;
            // Without a resampler, no frame was ever decoded, so there is nothing to flush.
            if (m_resampler)
                append(nullptr); // what the resampler still holds
        }
    }
}

void ClipAudio::append(const AVFrame* decoded)
{
    if (!m_resampler) {
        AVChannelLayout in {};
        // An unspecified order carries only a channel count, so the default layout for that count
        // stands in.
        if (decoded->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
            av_channel_layout_default(&in, decoded->ch_layout.nb_channels);
        else
            MediaError::check(av_channel_layout_copy(&in, &decoded->ch_layout), "read channel layout");
        AVChannelLayout out {};
        av_channel_layout_default(&out, clipChannels);
        SwrContext* resampler = nullptr;
        const int result = swr_alloc_set_opts2(&resampler, &out, clipSampleFormat, ClipFormat::sampleRate,
            &in, static_cast<AVSampleFormat>(decoded->format), decoded->sample_rate, 0, nullptr);
        // `in` is freed before either check can throw, so a failure leaves no layout behind.
        av_channel_layout_uninit(&in);
        // The context is owned before the checks, so a failed set-up or init still frees it.
        m_resampler.reset(resampler);
        MediaError::check(result, "set up resampler");
        MediaError::check(swr_init(resampler), "set up resampler");

        // Line the sound up with the picture: silence before sound that starts late, and sound
        // from before the start dropped.
        const double start = m_source.seconds(decoded);
        // The first decoded frame's time gives the offset. At a rate of 48,000, a start of 0.5 s
        // means 24,000 samples of silence and -0.1 s means 4,800 samples to drop. A frame without
        // a timestamp counts as starting at 0.
        const int64_t offset = std::isnan(start) ? 0 : std::llround(start * ClipFormat::sampleRate);
        m_silence = std::max<int64_t>(offset, 0);
        m_toDrop = offset < 0 ? -offset : 0;
    }
    // This is an upper bound on the output for this input plus what the resampler holds. With null
    // input, it is the size of the flush.
    const int capacity = swr_get_out_samples(m_resampler.get(), decoded ? decoded->nb_samples : 0);
    if (capacity <= 0)
        return;
    AvFramePtr converted = makeFrame([&](AVFrame* frame) {
        frame->format = clipSampleFormat;
        frame->sample_rate = ClipFormat::sampleRate;
        frame->nb_samples = capacity;
        av_channel_layout_default(&frame->ch_layout, clipChannels);
    });
    const int count
        = MediaError::check(swr_convert(m_resampler.get(), converted->data, capacity,
                                decoded ? const_cast<const uint8_t**>(decoded->extended_data) : nullptr,
                                decoded ? decoded->nb_samples : 0),
            "resample");
    // Dropping may span several calls, with m_toDrop counting down across them.
    const int dropped = static_cast<int>(std::min<int64_t>(m_toDrop, count));
    m_toDrop -= dropped;
    if (count > dropped) {
        uint8_t* planes[clipChannels]
            = { converted->data[0] + dropped * sizeof(float), converted->data[1] + dropped * sizeof(float) };
        MediaError::check(
            av_audio_fifo_write(m_fifo.get(), reinterpret_cast<void**>(planes), count - dropped),
            "buffer sound");
    }
}
