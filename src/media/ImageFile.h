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

    // The largest picture read: no side above maxSide pixels and no more than maxPixels in all,
    // many times what the clip format can show, and far below what would cost a worker minutes.
    static constexpr int maxSide = 16384;
    static constexpr qint64 maxPixels = 200'000'000;

    // The picture at `path` (its format told by its content, not its name), upright. When
    // `sizeFor` is given it maps the upright size to the size wanted, and the reader decodes
    // straight to that size (JPEG at a reduced scale: far less work and memory for big photos).
    // A null image when `path` is no regular file (SourceFile), holds no readable picture, one
    // larger than the limits above (told by the header, before decoding) or a JPEG cut short.
    static QImage read(const QString& path, const std::function<QSize(QSize)>& sizeFor = {});
    // Writes `image` as a JPEG of `quality` (0–100) under a temporary name and renames it into
    // place. Throws MediaError.
    static void writeJpeg(const QImage& image, const QString& path, int quality);
};
