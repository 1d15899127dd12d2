#pragma once

#include "media/read/StreamDecoder.h"

extern "C" {
#include <libavcodec/codec_id.h>
#include <libavutil/pixfmt.h>
}

#include <QByteArrayView>
#include <QSize>
#include <QString>
#include <QtGlobal>
#include <functional>

struct AVCodecParameters;

// What a piece of media work holds in memory at most, told by its file's headers and its
// settings: the share it takes from the media budget before it starts. The figures come from
// measuring the work itself (the rise of the process's resident memory while one piece ran, and
// while eight ran side by side; H.264 and HEVC, 8 and 10 bits, 1080p to 8K, one thread to eight)
// and round up.
class MemoryCost {
public:
    MemoryCost() = delete;

    // What a video stream's headers tell of the pictures its decoder holds.
    struct Video {
        QSize size; // as stored
        AVPixelFormat format = AV_PIX_FMT_NONE; // none: taken as 8-bit 4:2:0
        int delay = 0; // pictures held back to be reordered
        AVCodecID codec = AV_CODEC_ID_NONE;
        // The pictures its decoder keeps, as its parameter sets tell (VideoHeaders); 0 when they
        // do not.
        int pictures = 0;
        // Whether slice threads share the work on each picture (VideoHeaders).
        bool sliceThreads = false;
        // Whether its pictures are in colours that need more than a matrix to become BT.709 SDR
        // (VideoColours::needsMapping), as its headers tag them.
        bool mapsColours = false;
    };
    // What the headers of a video stream tell, with its first packet when at hand; one whose
    // headers tell no size is reckoned at 3840 × 2160.
    static Video videoOf(const AVCodecParameters& parameters, QByteArrayView firstPacket = {});
    // The video stream `index` of `input`, whose first packet is read for what it tells (the
    // input is read on from there).
    static Video videoIn(InputFile& input, int index);
    // The best video stream of the media file at `path` (opened without decoding, as InputFile
    // quick does, its reading answering to `control`). Throws MediaError as InputFile does, and
    // when the file has no video stream.
    static Video videoAt(const QString& path, const InputFile::Control& control = {});

    // One decoded picture of `size`, in `format`.
    static qint64 frame(QSize size, AVPixelFormat format = AV_PIX_FMT_YUV420P);
    // A picture of Qt's, four bytes a pixel.
    static qint64 image(QSize size);
    // A decoder of `video` working with `threads`, and the reader in front of it: its own tables,
    // and the pictures it holds (those its buffer keeps, the two its reader keeps, and those
    // each further frame thread works on and waits to give out).
    static qint64 decoder(const Video& video, StreamDecoder::Threads threads);
    // The threads a decoder of `video` works with in work that usually gives it `usual` (frame)
    // threads and holds `bytes(threads)` with them: the first rung of its ladder
    // (ThreadLadder::ofDecoder) that fits in `room`: the usual ones; else, where the stream allows
    // them, as many slice threads, which hold no more pictures than one thread; else fewer frame
    // threads, down to one. Work that does not fit even then runs alone (MediaBudget), with slice
    // threads where the stream allows them, else with one.
    static StreamDecoder::Threads decoderThreads(const Video& video, int usual, qint64 room,
        const std::function<qint64(StreamDecoder::Threads)>& bytes);
    // The clip format's picture encoder working with `threads` threads, with the writer around it:
    // its look-ahead, references and the frames each thread works on.
    static qint64 clipEncoder(int threads);
    // A clip's sound: its decoder, resampler and encoder.
    static qint64 clipSound();
    // Turning pictures in HDR or BT.2020 colours into BT.709 SDR at `size` (the size drawn), as a
    // Scaler does for a video whose colours need it (VideoColours::needsMapping): the scaled picture
    // it holds in 16 bits a sample, and its tables.
    static qint64 colourConversion(QSize size);
    // What making pixels of `size` from one of `video`'s pictures holds besides the pixels: the
    // colour conversion where its colours need one, nothing otherwise.
    static qint64 drawing(const Video& video, QSize size);
    // Fitting a clip from a video of `source`: the clip's encoder and the source's decoder with
    // their threads, the canvas with its copy while the encoder holds the one before, and the
    // sound when the clip has any.
    static qint64 videoFit(
        const Video& source, bool sound, int encoderThreads, StreamDecoder::Threads decoderThreads);
};
