#pragma once

#include <QImage>
#include <QSize>
#include <QString>
#include <functional>

// Pictures read through Qt's image readers, turned upright by their EXIF orientation, and JPEG
// files written whole or not at all.
class ImageFile {
public:
    ImageFile() = delete;

    // The most a photo's decoder may hold besides the picture it makes: a progressive JPEG keeps
    // every coefficient of the full-size picture (two bytes a sample) whatever the scale it is
    // decoded at: in 4:2:0, 324 MB for a 108-megapixel photo, 768 MB for a 16000 × 16000 one.
    // The picture made is held to Qt's own allocation limit (QImageReader::allocationLimit(),
    // 128 MB in Qt 6.4), which a JPEG decoded at an eighth of its size stays within up to about
    // two gigapixels (46000 × 46000).
    static constexpr qint64 maxDecoderBytes = 1024LL * 1024 * 1024;

    // The picture at `path` (its format told by its content, not its name), upright. When
    // `sizeFor` is given it maps the upright size to the size wanted, and the reader decodes
    // straight to that size (JPEG at a reduced scale, down to an eighth: far less work and
    // memory for big photos).
    // A null image when `path` is no regular file (SourceFile), holds no readable picture, one
    // whose decoding would take more memory than the limits above, or a JPEG cut short; then
    // `problem`, when given, receives why, in a few words ("too large to decode: …" for size).
    static QImage read(
        const QString& path, const std::function<QSize(QSize)>& sizeFor = {}, QString* problem = nullptr);
    // Writes `image` as a JPEG of `quality` (0–100) under a temporary name and renames it into
    // place. Throws MediaError.
    static void writeJpeg(const QImage& image, const QString& path, int quality);
};
