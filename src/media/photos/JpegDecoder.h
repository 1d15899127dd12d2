#pragma once

#include <QImage>
#include <QSize>
#include <QString>
#include <functional>

class QIODevice;

// Decodes JPEG data with libjpeg straight at a reduced scale (M/8, M from 1 to 8), within limits
// the decoder itself keeps while it works: the memory it may take, the scans it may read, and a
// stop asked for from outside (the run called off, the app quitting), seen between rows of blocks.
class JpegDecoder {
public:
    JpegDecoder() = delete;

    // More scans than any real encoder writes (a progressive JPEG has about ten): each scan is
    // worked over the whole picture, so a file of thousands of empty ones would hold a thread
    // for minutes.
    static constexpr int MAX_SCANS = 500;
    // The most of an ICC profile kept while decoding (real ones are well under a megabyte): a
    // larger one is left out, as is everything else the file's segments carry, however many.
    static constexpr qint64 MAX_ICC_BYTES = 4LL * 1024 * 1024;

    struct Limits {
        // The most libjpeg may hold besides the picture it makes: the coefficient buffer of a
        // progressive JPEG and its working rows. 0: no limit.
        qint64 maxMemory = 0;
        int maxScans = MAX_SCANS;
        // Asked between rows of blocks; true stops the decode (decode() then throws
        // Cancellation::Cancelled).
        std::function<bool()> stop;
    };

    // The size a picture of `stored` size is decoded at for `wanted`: the smallest scale of M/8
    // that is not below it on either side; the full size for an empty `wanted` or one larger than
    // the picture.
    static QSize decodedSize(QSize stored, QSize wanted);
    // The picture in the JPEG data of `device` (read from its current position), in its stored
    // orientation, decoded at decodedSize(its size, wanted): Format_RGB32, or Format_Grayscale8
    // for a grey one, with its colour space when the file carries an ICC profile. A null image
    // when it cannot be decoded, with why in `problem` (libjpeg's own words, or the scan limit).
    // Corrupt data that libjpeg only warns of (a scan ending early) still gives the picture.
    static QImage decode(QIODevice& device, QSize wanted, const Limits& limits, QString& problem);
};
