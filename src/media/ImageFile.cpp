#include "media/ImageFile.h"

#include "media/JpegFile.h"
#include "media/MediaError.h"
#include "media/PendingFile.h"
#include "media/SourceFile.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>

QImage ImageFile::read(const QString& path, const std::function<QSize(QSize)>& sizeFor)
{
    if (SourceFile::problem(path))
        return {};
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);
    // The header tells the size: a picture too large is refused before any decoding.
    const QSize stored = reader.size();
    if (stored.isValid()
        && (stored.width() > maxSide || stored.height() > maxSide
            || static_cast<qint64>(stored.width()) * stored.height() > maxPixels)) {
        return {};
    }
    if (reader.format() == "jpeg") {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly) || !JpegFile::isComplete(file))
            return {};
    }
    if (sizeFor) {
        if (stored.isEmpty())
            return {};
        // The reader scales in the stored orientation and turns afterwards.
        const bool quarterTurn = reader.transformation() & QImageIOHandler::TransformationRotate90;
        const QSize wanted = sizeFor(quarterTurn ? stored.transposed() : stored);
        reader.setScaledSize(quarterTurn ? wanted.transposed() : wanted);
    }
    return reader.read();
}

void ImageFile::writeJpeg(const QImage& image, const QString& path, int quality)
{
    // Encoded in memory first: the image writer checks neither a file's buffer nor its closing, so
    // a full disk would leave a file cut short that passes for a picture, and the file's own
    // errors lose their cause. The file is written whole, or the write fails with its cause.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpg");
    writer.setQuality(quality);
    if (!writer.write(image))
        throw MediaError(-1, QStringLiteral("write %1: %2").arg(path, writer.errorString()));
    PendingFile file(path);
    file.write(bytes);
    file.commit();
}
