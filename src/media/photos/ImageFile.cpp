#include "media/photos/ImageFile.h"

#include "library/Cancellation.h"
#include "media/av/MediaError.h"
#include "media/photos/JpegDecoder.h"
#include "media/photos/JpegFile.h"
#include "media/read/SourceFile.h"
#include "media/write/PendingFile.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QTransform>
#include <algorithm>
#include <optional>

namespace {
// libjpeg's largest side (JPEG_MAX_DIMENSION); the format itself allows 65535.
constexpr int jpegDecoderMaxSide = 65500;
// What libjpeg holds besides the coefficient buffer for a picture `width` wide: tables, the input
// buffer and its working rows (a row of blocks of each component, and rows of samples on their
// way to the picture). A few megabytes for the widest picture decoded at full size.
qint64 jpegWorkingBytes(qint64 width)
{
    return 2LL * 1024 * 1024 + 256 * std::max<qint64>(width, 0);
}

enum class Kind { none, jpeg, png };

// The kind the file's first bytes tell: a JPEG's start-of-image marker, or PNG's signature.
Kind kindOf(QIODevice& file)
{
    const QByteArray start = file.peek(8);
    if (start.startsWith(QByteArray("\xff\xd8\xff", 3)))
        return Kind::jpeg;
    if (start == QByteArray("\x89PNG\r\n\x1a\n", 8))
        return Kind::png;
    return Kind::none;
}

QString tooLarge(QSize stored)
{
    return QStringLiteral("too large to decode: %1 × %2 pixels").arg(stored.width()).arg(stored.height());
}

qint64 pixels(QSize size)
{
    return qint64(std::max(0, size.width())) * std::max(0, size.height());
}

// Whether Qt would refuse to make a picture of `size` (four bytes a pixel): the same bound for
// the pictures made here.
bool beyondPictureLimit(QSize size)
{
    const int megabytes = QImageReader::allocationLimit();
    return megabytes > 0 && 4 * pixels(size) > qint64(megabytes) * 1024 * 1024;
}

bool quarterTurned(int orientation)
{
    return orientation >= 5;
}

// The picture turned as its EXIF orientation says it is shown.
QImage upright(const QImage& image, int orientation)
{
    const QTransform quarter = QTransform().rotate(90);
    switch (orientation) {
    case 2:
        return image.mirrored(true, false);
    case 3:
        return image.transformed(QTransform().rotate(180));
    case 4:
        return image.mirrored(false, true);
    case 5:
        return image.transformed(quarter).mirrored(true, false);
    case 6:
        return image.transformed(quarter);
    case 7:
        return image.transformed(quarter).mirrored(false, true);
    case 8:
        return image.transformed(QTransform().rotate(270));
    default:
        return image;
    }
}

// How a photo is decoded, told by its headers.
struct Plan {
    QSize stored;
    QSize wanted; // in the stored orientation; empty for the whole picture
    qint64 bytes = 0;
    QString problem;
    // JPEG only.
    int orientation = 0;
    qint64 coefficientBytes = 0;
    qint64 workingBytes = 0;
};

// The size wanted in the stored orientation, for a picture that is turned a quarter or not.
QSize wantedSize(QSize stored, bool quarterTurn, const ImageFile::SizeFor& sizeFor)
{
    if (!sizeFor)
        return {};
    const QSize wanted = sizeFor(quarterTurn ? stored.transposed() : stored);
    return quarterTurn ? wanted.transposed() : wanted;
}

Plan planJpeg(QIODevice& file, const ImageFile::SizeFor& sizeFor, qint64 maxBytes)
{
    Plan plan;
    const JpegFile::Layout layout = JpegFile::walk(file);
    plan.stored = layout.size;
    plan.orientation = layout.orientation;
    plan.coefficientBytes = layout.coefficientBytes;
    auto refuse = [&plan](const QString& why) {
        plan.problem = why;
        return plan;
    };
    // Told by the headers, before anything is decoded.
    if (!layout.size.isEmpty()
        && (layout.coefficientBytes > maxBytes
            || std::max(layout.size.width(), layout.size.height()) > jpegDecoderMaxSide))
        return refuse(tooLarge(layout.size));
    if (!layout.complete)
        return refuse(QStringLiteral("the JPEG data is cut short"));
    // A decoder would make a grey picture of such files, after working through the whole
    // picture for each scan.
    if (layout.size.isEmpty() || layout.emptyScans == layout.scans)
        return refuse(QStringLiteral("the JPEG holds no image data"));
    if (layout.emptyScans > 0)
        return refuse(QStringLiteral("the JPEG has a scan without coded data"));
    if (layout.scans > JpegDecoder::MAX_SCANS)
        return refuse(QStringLiteral("the JPEG has more than %1 scans").arg(JpegDecoder::MAX_SCANS));

    plan.wanted = wantedSize(plan.stored, quarterTurned(plan.orientation), sizeFor);
    const QSize decoded = JpegDecoder::decodedSize(plan.stored, plan.wanted);
    if (beyondPictureLimit(decoded))
        return refuse(tooLarge(plan.stored));
    const QSize result = plan.wanted.isEmpty() ? decoded : plan.wanted;
    // An ICC profile is held in its chunks, whole, and as the picture's colour space.
    plan.workingBytes = jpegWorkingBytes(layout.size.width());
    plan.bytes = layout.coefficientBytes + plan.workingBytes
        + 3 * std::min(layout.iccBytes, JpegDecoder::MAX_ICC_BYTES) + 4 * pixels(decoded)
        + (result != decoded ? 4 * pixels(result) : 0) + (plan.orientation > 1 ? 4 * pixels(result) : 0);
    if (plan.bytes > maxBytes)
        return refuse(tooLarge(plan.stored));
    return plan;
}

// PNG is decoded whole by Qt's own PNG reader (no other reader: the format is fixed and the
// content is not looked at again), then scaled.
Plan planPng(
    QImageReader& reader, const QByteArray& header, const ImageFile::SizeFor& sizeFor, qint64 maxBytes)
{
    Plan plan;
    plan.stored = reader.size();
    if (plan.stored.isEmpty()) {
        // A header that tells no size fails with the reader's reason; one cut short, with none.
        plan.problem = reader.error() == QImageReader::UnknownError
            ? QStringLiteral("its size cannot be read")
            : reader.errorString();
        return plan;
    }
    // 16 bits a channel (the depth byte of the header) are kept as 64-bit pixels.
    const qint64 depthFactor = header.size() == 25 && header.at(24) == 16 ? 2 : 1;
    if (beyondPictureLimit(plan.stored)) {
        plan.problem = tooLarge(plan.stored);
        return plan;
    }
    const bool quarterTurn = reader.transformation() & QImageIOHandler::TransformationRotate90;
    plan.wanted = wantedSize(plan.stored, quarterTurn, sizeFor);
    const QSize result = plan.wanted.isEmpty() ? plan.stored : plan.wanted;
    plan.bytes = 4 * depthFactor * pixels(plan.stored) + 4 * pixels(result)
        + (reader.transformation() != QImageIOHandler::TransformationNone ? 4 * pixels(result) : 0);
    if (plan.bytes > maxBytes)
        plan.problem = tooLarge(plan.stored);
    return plan;
}

const QString notAPhoto = QStringLiteral("not a photo: its content is neither JPEG nor PNG");

// The file opened for reading, or why it cannot be.
std::optional<QString> open(QFile& file)
{
    if (const std::optional<MediaError> error = SourceFile::problem(file.fileName()))
        return error->description();
    if (!file.open(QIODevice::ReadOnly))
        return file.errorString();
    return std::nullopt;
}

// The start of a PNG up to the depth byte of its header, then Qt's PNG reader on it.
QByteArray pngReader(QImageReader& reader, QFile& file)
{
    const QByteArray header = file.peek(25);
    reader.setDevice(&file);
    reader.setFormat("png");
    // Only the PNG reader: none other is asked, whatever the content.
    reader.setAutoDetectImageFormat(false);
    reader.setAutoTransform(true);
    return header;
}
} // namespace

ImageFile::Need ImageFile::need(const QString& path, const SizeFor& sizeFor, qint64 maxBytes)
{
    QFile file(path);
    if (const std::optional<QString> why = open(file))
        return { 0, *why };
    Plan plan;
    switch (kindOf(file)) {
    case Kind::jpeg:
        plan = planJpeg(file, sizeFor, maxBytes);
        break;
    case Kind::png: {
        QImageReader reader;
        const QByteArray header = pngReader(reader, file);
        plan = planPng(reader, header, sizeFor, maxBytes);
        break;
    }
    case Kind::none:
        plan.problem = notAPhoto;
        break;
    }
    return { plan.bytes, plan.problem };
}

QImage ImageFile::read(const QString& path, const SizeFor& sizeFor, QString* problem)
{
    return read(path, sizeFor, problem, Limits());
}

QImage ImageFile::read(const QString& path, const SizeFor& sizeFor, QString* problem, const Limits& limits)
{
    auto fail = [problem](const QString& why) {
        if (problem)
            *problem = why;
        return QImage();
    };
    auto checkStop = [&limits] {
        if (limits.stop && limits.stop())
            throw Cancellation::Cancelled();
    };
    checkStop();
    QFile file(path);
    if (const std::optional<QString> why = open(file))
        return fail(*why);
    const Kind kind = kindOf(file);
    if (kind == Kind::none)
        return fail(notAPhoto);

    if (kind == Kind::png) {
        QImageReader reader;
        const QByteArray header = pngReader(reader, file);
        const Plan plan = planPng(reader, header, sizeFor, limits.maxBytes);
        if (!plan.problem.isEmpty())
            return fail(plan.problem);
        if (!plan.wanted.isEmpty())
            reader.setScaledSize(plan.wanted);
        checkStop();
        QImage image = reader.read();
        if (image.isNull())
            return fail(reader.errorString());
        return image;
    }

    const Plan plan = planJpeg(file, sizeFor, limits.maxBytes);
    if (!plan.problem.isEmpty())
        return fail(plan.problem);
    if (!file.seek(0))
        return fail(file.errorString());
    JpegDecoder::Limits decoding;
    decoding.maxMemory = plan.coefficientBytes + plan.workingBytes;
    decoding.stop = limits.stop;
    QString why;
    QImage image = JpegDecoder::decode(file, plan.wanted, decoding, why);
    if (image.isNull())
        return fail(why);
    // The decoder scales by eighths; the rest of the way here. Then it is turned upright.
    if (!plan.wanted.isEmpty() && image.size() != plan.wanted)
        image = image.scaled(plan.wanted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return upright(image, plan.orientation);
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
