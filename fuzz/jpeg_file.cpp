// Fuzzes the reading of JPEG photos. The input is the file. JpegFile::walk tells its structure
// before anything is decoded (its size, scans, EXIF orientation, ICC bytes, the decoder's
// coefficient buffer); the memory budget and the refusals stand on it. ImageFile::read then reads
// the file as the app does (the plan, the decode at a small size with the ICC chunks kept, the
// picture turned upright), and JpegDecoder::decode reads it from the middle of a device within a
// tiny memory limit and a low scan limit, sometimes stopped from outside.
//
// Promises checked: the walk's counts stay within their bounds (empty scans among the scans, no
// more scans than the file has room for, ICC bytes from the file's own bytes, orientation 0 to 8,
// a size a frame header can tell); the walk tells the same from a device's current position and
// over a sequential device that hands out its data in small pieces; a photo is read upright at the
// size asked for, or not at all with a reason (the same one its headers gave beforehand), and
// what it needs is within the budget; the decoder reads from the device's position and decodes
// the picture the walk measured, keeps at most MAX_ICC_BYTES of ICC profile, and throws nothing
// but Cancellation::Cancelled, and that only when asked to stop.
#include "library/Cancellation.h"
#include "media/photos/ImageFile.h"
#include "media/photos/JpegDecoder.h"
#include "media/photos/JpegFile.h"
#include "support/ChunkedDevice.h"
#include "support/Promise.h"

#include <QBuffer>
#include <QColorSpace>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QImageWriter>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace {
// ImageFile is asked for a picture that fits in this box, within this budget.
constexpr QSize photoBox(48, 48);
constexpr qint64 photoBudget = 16LL * 1024 * 1024;
// The decoder's own run: a size, a tiny memory limit and a low scan limit; pictures decoded
// larger than this are left to ImageFile's plan, as the app leaves them.
constexpr QSize decoderWanted(32, 32);
constexpr qint64 decoderMemory = 2LL * 1024 * 1024;
constexpr int decoderScans = 12;
constexpr qint64 decodedPixelsAtMost = 1LL << 20;
// A scan is at least its marker, its length and its component count.
constexpr qsizetype smallestScan = 5;

QSize sizeFor(QSize upright)
{
    return upright.scaled(photoBox, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

bool same(const JpegFile::Layout& a, const JpegFile::Layout& b)
{
    return a.complete == b.complete && a.size == b.size && a.coefficientBytes == b.coefficientBytes
        && a.scans == b.scans && a.emptyScans == b.emptyScans && a.orientation == b.orientation
        && a.iccBytes == b.iccBytes;
}

void checkLayout(const JpegFile::Layout& layout, qsizetype fileSize)
{
    Promise::check(layout.scans >= 0 && layout.emptyScans >= 0 && layout.emptyScans <= layout.scans,
        "the empty scans are some of the scans");
    Promise::check(layout.scans <= fileSize / smallestScan, "no more scans than the file has room for");
    Promise::check(layout.orientation >= 0 && layout.orientation <= 8, "an EXIF orientation is 1 to 8, or 0");
    Promise::check(layout.iccBytes >= 0 && layout.iccBytes <= fileSize, "the ICC bytes are the file's own");
    Promise::check(layout.size.isEmpty()
            || (layout.size.width() >= 1 && layout.size.width() <= 0xffff && layout.size.height() >= 1
                && layout.size.height() <= 0xffff),
        "the size is one a frame header can tell");
    Promise::check(layout.coefficientBytes >= 0 && (layout.coefficientBytes == 0 || !layout.size.isEmpty()),
        "coefficients are held only for a picture");
}

void checkColourSpace(const QImage& image)
{
    Promise::check(image.colorSpace().iccProfile().size() <= JpegDecoder::MAX_ICC_BYTES,
        "at most MAX_ICC_BYTES of ICC profile are kept");
}

JpegFile::Layout walkFrom(QByteArray bytes, qint64 position)
{
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    buffer.seek(position);
    return JpegFile::walk(buffer);
}

// Another photo (8 × 24), put before the input where a reader must start at the device's
// position: a reader that started at the device's start would read it instead.
const QByteArray& otherPhoto()
{
    static const QByteArray photo = [] {
        QImage image(8, 24, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter(&buffer, "jpg").write(image);
        return bytes;
    }();
    return photo;
}

// A stop asked for after `after` checks (never when negative), counting the checks.
std::function<bool()> stopAfter(int after)
{
    if (after < 0)
        return {};
    auto asked = std::make_shared<int>(0);
    return [asked, after] { return ++*asked > after; };
}

void readAsPhoto(const QByteArray& bytes, const JpegFile::Layout& layout)
{
    static const QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("photo.jpg"));
    QFile file(path);
    Promise::check(file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size(),
        "the input is written to a file");
    file.close();

    const ImageFile::Need need = ImageFile::need(path, sizeFor, photoBudget);
    ImageFile::Limits limits;
    limits.maxBytes = photoBudget;
    QString problem;
    QImage image;
    try {
        image = ImageFile::read(path, sizeFor, &problem, limits);
    } catch (...) {
        Promise::check(false, "ImageFile::read throws nothing unless asked to stop");
    }
    if (!need.problem.isEmpty()) {
        Promise::check(image.isNull() && problem == need.problem,
            "a photo its headers refuse is not decoded, and fails for the reason they gave");
    } else {
        Promise::check(
            need.bytes > 0 && need.bytes <= photoBudget, "what a photo needs is within the budget");
    }
    if (image.isNull()) {
        Promise::check(!problem.isEmpty(), "a photo that cannot be read says why");
        return;
    }
    checkColourSpace(image);
    if (!bytes.startsWith(QByteArray("\xff\xd8\xff", 3)))
        return; // a PNG, read by Qt's own reader
    const QSize upright = layout.orientation >= 5 ? layout.size.transposed() : layout.size;
    Promise::check(image.size() == sizeFor(upright), "a photo comes upright, at the size asked for");
}

void decodeFromTheMiddle(const QByteArray& bytes, const JpegFile::Layout& layout, int stopAt)
{
    if (!layout.complete || layout.size.isEmpty())
        return;
    const QSize decoded = JpegDecoder::decodedSize(layout.size, decoderWanted);
    if (qint64(decoded.width()) * decoded.height() > decodedPixelsAtMost)
        return;
    QByteArray device = otherPhoto() + bytes;
    QBuffer buffer(&device);
    buffer.open(QIODevice::ReadOnly);
    buffer.seek(otherPhoto().size());
    JpegDecoder::Limits limits;
    limits.maxMemory = decoderMemory;
    limits.maxScans = decoderScans;
    limits.stop = stopAfter(stopAt);
    QString problem;
    QImage image;
    try {
        image = JpegDecoder::decode(buffer, decoderWanted, limits, problem);
    } catch (const Cancellation::Cancelled&) {
        Promise::check(stopAt >= 0, "a decode stops only when asked to");
        return;
    } catch (...) {
        Promise::check(false, "JpegDecoder::decode throws nothing but Cancellation::Cancelled");
    }
    if (image.isNull()) {
        Promise::check(!problem.isEmpty(), "a decode that fails says why");
        return;
    }
    Promise::check(image.size() == decoded,
        "the decoder decodes, from the device's position, the picture the walk measured");
    Promise::check(image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_Grayscale8,
        "a picture is decoded as RGB32 or Grayscale8");
    checkColourSpace(image);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Qt's warnings on every profile that is no ICC profile would only slow the run down.
    static const bool quiet = [] {
        QLoggingCategory::setFilterRules(QStringLiteral("qt.gui.icc.warning=false"));
        return true;
    }();
    Q_UNUSED(quiet);
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const JpegFile::Layout layout = walkFrom(bytes, 0);
    checkLayout(layout, bytes.size());

    const auto hash = static_cast<quint32>(qHashBits(data, size));
    ChunkedDevice pieces(bytes, hash);
    Promise::check(same(JpegFile::walk(pieces), layout), "the walk tells the same over a sequential device");
    Promise::check(same(walkFrom(otherPhoto() + bytes, otherPhoto().size()), layout),
        "the walk starts at the device's position");

    readAsPhoto(bytes, layout);
    // One decode in four is stopped from outside, after a few checks.
    const int stopAt = hash % 4 == 0 ? static_cast<int>((hash >> 2) % 24) : -1;
    decodeFromTheMiddle(bytes, layout, stopAt);
    return 0;
}
