#pragma once

#include "media/av/AvPtr.h"
#include "media/read/StreamDecoder.h"

#include <QString>

// A source's sound in the clip's sound format (ClipFormat::audioEncoder): decoded from the
// start, resampled, and cut into encoder-sized frames whose pts count samples from the file's
// start. Sound that starts late is preceded by silence.
class ClipAudio {
public:
    // Throws MediaError when the file has no readable audio stream. `control`: what the reading
    // answers to (InputFile::Control).
    explicit ClipAudio(const QString& path, InputFile::Control control = {});

    // The next frame of at most `frameSize` samples, none past `endSample`; null at that point or
    // at the end of the sound. The frame stays valid until the next call.
    AVFrame* next(int frameSize, int64_t endSample);

private:
    void fill(int wanted);
    void append(const AVFrame* decoded);

    StreamDecoder m_source;
    SwrContextPtr m_resampler;
    AvAudioFifoPtr m_fifo;
    AvFramePtr m_decoded;
    AvFramePtr m_out;
    int64_t m_given = 0; // samples handed out
    int64_t m_silence = 0; // samples of silence still to hand out before the sound
    int64_t m_toDrop = 0; // resampled samples still to drop from before the start
    bool m_ended = false;
};
