#include "media/ImageFile.h"

#include "media/JpegFile.h"
#include "media/MediaError.h"
#include "media/PendingFile.h"
#include "media/SourceFile.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <algorithm>
#include <cmath>

namespace {
// libjpeg's largest side (JPEG_MAX_DIMENSION); the format itself allows 65535.
constexpr int jpegDecoderMaxSide = 65500;

QString tooLarge(QSize stored)
{
    return QStringLiteral("too large to decode: %1 × %2 pixels").arg(stored.width()).arg(stored.height());
}

// The size Qt's JPEG reader decodes a picture of `stored` size at to give `scaled`: libjpeg's
// smallest scale of M/8 (M from 1 to 8) that is not below the size asked for.
QSize jpegDecodedSize(QSize stored, QSize scaled)
{
    if (scaled.isEmpty())
        return stored;
    const double factor
        = std::min(double(stored.width()) / scaled.width(), double(stored.height()) / scaled.height());
    const qint64 eighths = std::clamp(static_cast<qint64>(std::ceil(8.0 / factor)), qint64(1), qint64(8));
    return { static_cast<int>((stored.width() * eighths + 7) / 8),
        static_cast<int>((stored.height() * eighths + 7) / 8) };
}

// Whether Qt's reader refuses to make a picture of `size` (four bytes a pixel at most).
bool beyondReaderLimit(QSize size)
{
    const int megabytes = QImageReader::allocationLimit();
    return megabytes > 0 && 4LL * size.width() * size.height() > qint64(megabytes) * 1024 * 1024;
}
} // namespace

QImage ImageFile::read(const QString& path, const std::function<QSize(QSize)>& sizeFor, QString* problem)
{
    auto fail = [problem](const QString& why) {
        if (problem)
            *problem = why;
        return QImage();
    };
    if (const std::optional<MediaError> error = SourceFile::problem(path))
        return fail(error->description());
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);
    // Asked first: the reader forgets the format when it fails to read the size.
    const bool jpeg = reader.format() == "jpeg";
    const QSize stored = reader.size();
    if (jpeg) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return fail(file.errorString());
        // Told by the headers, before anything is decoded.
        const JpegFile::Frame frame = JpegFile::frame(file);
        if (frame.coefficientBytes > maxDecoderBytes
            || std::max(frame.size.width(), frame.size.height()) > jpegDecoderMaxSide)
            return fail(tooLarge(frame.size));
        if (!file.seek(0) || !JpegFile::isComplete(file))
            return fail(QStringLiteral("the JPEG data is cut short"));
    }
    if (stored.isEmpty()) {
        // A header that tells no format fails with the reader's reason; one cut short, with none.
        return fail(reader.error() == QImageReader::UnknownError ? QStringLiteral("its size cannot be read")
                                                                 : reader.errorString());
    }
    if (sizeFor) {
        // The reader scales in the stored orientation and turns afterwards.
        const bool quarterTurn = reader.transformation() & QImageIOHandler::TransformationRotate90;
        const QSize wanted = sizeFor(quarterTurn ? stored.transposed() : stored);
        reader.setScaledSize(quarterTurn ? wanted.transposed() : wanted);
    }
    QImage image = reader.read();
    if (image.isNull()) {
        // The readers only say they could not read the data: a picture they may not make for its
        // size is told here. Other formats than JPEG may be decoded whole before they are scaled.
        const QSize decoded = jpeg ? jpegDecodedSize(stored, reader.scaledSize()) : stored;
        if (beyondReaderLimit(decoded))
            return fail(tooLarge(stored));
        return fail(reader.errorString());
    }
    return image;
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
