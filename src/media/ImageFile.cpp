#include "media/ImageFile.h"

#include "media/MediaError.h"
#include "media/PendingFile.h"

#include <QImageReader>
#include <QImageWriter>

QImage ImageFile::read(const QString& path, const std::function<QSize(QSize)>& sizeFor)
{
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);
    if (sizeFor) {
        const QSize stored = reader.size();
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
    PendingFile file(path);
    QImageWriter writer(file.path(), "jpg");
    writer.setQuality(quality);
    if (!writer.write(image))
        throw MediaError(-1, QStringLiteral("write %1: %2").arg(path, writer.errorString()));
    file.commit();
}
