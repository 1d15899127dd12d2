#pragma once

#include "media/budget/MediaBudget.h"

#include <QImage>
#include <QSize>
#include <QString>
#include <functional>

// Photos: the two raster kinds the app accepts, JPEG and PNG, told by their content (whatever the
// file's name) and read by their own decoders only, upright by their EXIF orientation; and JPEG
// files written whole or not at all. No other image format is ever decoded: a document that may
// draw other files into itself (an SVG, say) is no photo, and a decode never opens a second file.
class ImageFile {
public:
    ImageFile() = delete;

    // Maps a photo's upright size to the size wanted; the decoder decodes straight to that size
    // (JPEG at a reduced scale, down to an eighth: far less work and memory for big photos).
    using SizeFor = std::function<QSize(QSize upright)>;

    struct Limits {
        // The most a decode may hold (need()): a photo that needs more is too large to decode.
        qint64 maxBytes = MediaBudget::DEFAULT_BYTES;
        // Asked while a JPEG is decoded (between rows of blocks) and before any decode: true makes
        // read() throw Cancellation::Cancelled.
        std::function<bool()> stop;
    };

    // What decoding a photo takes, told by its headers: the bytes it holds at most (a progressive
    // JPEG's coefficients at full size whatever the scale, the decoder's working rows, the ICC
    // profile it keeps, the picture it makes and its scaled and turned copies), or why it cannot
    // be decoded.
    struct Need {
        qint64 bytes = 0;
        QString problem; // empty when it can be decoded
    };
    static Need need(const QString& path, const SizeFor& sizeFor, qint64 maxBytes);

    // The photo at `path`, upright, at the size `sizeFor` gives (its own size without one). A null
    // image when `path` is no regular file (SourceFile), holds neither a JPEG nor a PNG ("not a
    // photo: …"), would need more than `limits.maxBytes` or more than Qt's allocation limit for
    // the picture it makes ("too large to decode: …"), or holds a JPEG cut short, without image
    // data, with an empty scan or with more scans than JpegDecoder::MAX_SCANS; then `problem`,
    // when given, receives why, in a few words.
    static QImage read(const QString& path, const SizeFor& sizeFor, QString* problem, const Limits& limits);
    // read() within the default limits.
    static QImage read(const QString& path, const SizeFor& sizeFor = {}, QString* problem = nullptr);
    // Writes `image` as a JPEG of `quality` (0–100) under a temporary name and renames it into
    // place. Throws MediaError.
    static void writeJpeg(const QImage& image, const QString& path, int quality);
};
