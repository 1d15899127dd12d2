#pragma once

extern "C" {
#include <libavutil/pixfmt.h>
}

#include <QSize>
#include <QString>
#include <QtGlobal>

struct AVCodecParameters;

// What a piece of media work holds in memory at most, told by its file's headers and its
// settings: the share it takes from the media budget before it starts. The figures come from
// measuring the work itself (the rise of the process's resident memory while one piece ran, and
// while eight ran side by side) and round up.
class MemoryCost {
public:
    MemoryCost() = delete;

    // What a video stream's headers tell of the pictures its decoder holds.
    struct Video {
        QSize size; // as stored
        AVPixelFormat format = AV_PIX_FMT_NONE; // none: taken as 8-bit 4:2:0
        int delay = 0; // pictures held back to be reordered
    };
    // What the headers of a video stream tell; one whose headers tell no size is reckoned at
    // 3840 × 2160.
    static Video videoOf(const AVCodecParameters& parameters);
    // The best video stream of the media file at `path` (opened without decoding, as InputFile
    // quick does). Throws MediaError as InputFile does, and when the file has no video stream.
    static Video videoAt(const QString& path);

    // One decoded picture of `size`, in `format`.
    static qint64 frame(QSize size, AVPixelFormat format = AV_PIX_FMT_YUV420P);
    // A picture of Qt's, four bytes a pixel.
    static qint64 image(QSize size);
    // A decoder of `video` working with `threads` threads: its own tables and the pictures it
    // holds (references, those held back, one more a thread).
    static qint64 decoder(const Video& video, int threads);
    // The clip format's picture encoder working with `threads` threads, with the writer around it:
    // its look-ahead, references and the frames each thread works on.
    static qint64 clipEncoder(int threads);
    // A clip's sound: its decoder, resampler and encoder.
    static qint64 clipSound();
    // Turning pictures in HDR or BT.2020 colours into BT.709 SDR at `size` (the size drawn), as a
    // Scaler does for a video whose colours need it (VideoColours::needsMapping): the scaled picture
    // it holds in 16 bits a sample, and its tables.
    static qint64 colourConversion(QSize size);
    // Fitting a clip from a video of `source`: the clip's encoder and the source's decoder with
    // their threads, the canvas with its copy while the encoder holds the one before, and the
    // sound when the clip has any.
    static qint64 videoFit(const Video& source, bool sound, int encoderThreads, int decoderThreads);
};
