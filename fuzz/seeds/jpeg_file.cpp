// Seeds of the jpeg_file target. Real files: JPEGs written by Qt (the app's own writer among
// them: baseline, progressive, optimised, grey, with an ICC profile and a comment), by the
// `ffmpeg` program (4:2:0, 4:2:2, 4:4:4, grey, lossless) and by libjpeg itself for what those do
// not write (CMYK and YCCK with Adobe's marker, arithmetic coding, restart intervals, odd
// sampling), and a PNG. Hand-made shapes on a small baseline JPEG: segments whose lengths run
// beyond the file, files cut short, thousands of empty scans and more coded scans than the limit,
// EXIF directories pointing outside, into the header or back at themselves, ICC profiles in 255
// chunks with lying numbers and counts and beyond the 4 MiB kept, frame headers at their limits,
// fill bytes, stray bytes and markers out of place.
#include "media/photos/ImageFile.h"
#include "support/SeedFolder.h"

#include <QBuffer>
#include <QColorSpace>
#include <QImage>
#include <QImageWriter>
#include <QList>
#include <QPainter>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

// After <cstdio>: the library's header needs FILE and size_t.
#include <jpeglib.h>

namespace {
// A picture with something in it for every scan to code: a gradient under lines and squares.
QImage picture(QSize size, QImage::Format format = QImage::Format_RGB32)
{
    // The image is drawn in RGB32 whatever `format` asks, so the pixel loop and the painter work
    // on one layout. Only the return converts it, and that is how the grey seeds get their
    // Grayscale8 copy.
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        // Red rises with x and green with y, while blue is x·y wrapped at 256. At x 10 of a
        // 33-wide picture, red is 10·255/33 = 77, so neighbouring pixels differ and every block
        // has detail to code.
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, qRgb(x * 255 / size.width(), y * 255 / size.height(), (x * y) % 256));
    }
    // The white diagonal and the red square over the top-left third put sharp edges on top of the
    // smooth gradient, so the picture has both flat and busy blocks.
    QPainter painter(&image);
    painter.setPen(Qt::white);
    painter.drawLine(0, 0, size.width(), size.height());
    painter.fillRect(QRect(QPoint(0, 0), size / 3), Qt::red);
    // The painter is ended before the image is converted, so all its drawing is in the copy that
    // is returned.
    painter.end();
    return image.convertToFormat(format);
}

// Writes `image` through Qt's image writer into memory. Quality, progressive and optimised go to
// the writer as given, and a non-empty `text` is stored under the key Description.
QByteArray written(const QImage& image, const char* format, int quality = 90, bool progressive = false,
    bool optimised = false, const QString& text = {})
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    writer.setProgressiveScanWrite(progressive);
    writer.setOptimizedWrite(optimised);
    if (!text.isEmpty())
        writer.setText(QStringLiteral("Description"), text);
    // A seed that cannot be written stops the run with the writer's own message, rather than
    // adding an empty seed.
    if (!writer.write(image))
        throw std::runtime_error("Qt cannot write the seed: " + writer.errorString().toStdString());
    return bytes;
}

// --- libjpeg, for what Qt and ffmpeg do not write ---

struct Compression {
    J_COLOR_SPACE input = JCS_RGB;
    J_COLOR_SPACE stored = JCS_UNKNOWN; // the default for the input
    bool progressive = false;
    bool arithmetic = false;
    // 0 leaves restart markers out; any other value is passed to libjpeg's restart_interval as it
    // is.
    unsigned restartInterval = 0;
    // These set the sampling factors of the first component only; the other components keep what
    // the colour space gives them.
    int lumaHorizontal = 2;
    int lumaVertical = 2;
};

QByteArray compressed(QSize size, const Compression& settings)
{
    jpeg_compress_struct info {};
    jpeg_error_mgr errors {};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    // libjpeg allocates and grows the output buffer itself. `out` and `outSize` hold its final
    // address and length only once compression has finished, which is why they are read after
    // jpeg_finish_compress.
    jpeg_mem_dest(&info, &out, &outSize);
    const bool cmyk = settings.input == JCS_CMYK;
    info.image_width = static_cast<JDIMENSION>(size.width());
    info.image_height = static_cast<JDIMENSION>(size.height());
    // CMYK input has four samples a pixel, and every other input used here has three, in RGB
    // order.
    info.input_components = cmyk ? 4 : 3;
    info.in_color_space = settings.input;
    // The order matters. jpeg_set_defaults resets the colour space and every component, and
    // jpeg_set_colorspace sets the components' sampling again, so the luma factors below survive
    // only because they come after both.
    jpeg_set_defaults(&info);
    if (settings.stored != JCS_UNKNOWN)
        jpeg_set_colorspace(&info, settings.stored);
    info.comp_info[0].h_samp_factor = settings.lumaHorizontal;
    info.comp_info[0].v_samp_factor = settings.lumaVertical;
    info.arith_code = settings.arithmetic ? TRUE : FALSE;
    info.restart_interval = settings.restartInterval;
    // The progressive scan script is built from the final component count, so it is made after the
    // colour space is settled.
    if (settings.progressive)
        jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    const QImage image = picture(size);
    // One row buffer is reused for every scanline, sized at three or four bytes a pixel.
    QByteArray row(size.width() * info.input_components, '\0');
    // Each jpeg_write_scanlines call advances next_scanline by the one row it writes, so rows go
    // top to bottom until the full height is written.
    while (info.next_scanline < info.image_height) {
        const auto* pixels
            = reinterpret_cast<const QRgb*>(image.constScanLine(static_cast<int>(info.next_scanline)));
        for (int x = 0; x < size.width(); ++x) {
            const QRgb pixel = pixels[x];
            if (cmyk) {
                // k is 255 less the brightest channel, and each ink is what is left of its
                // channel. A pixel (200, 100, 50) gives k 55, c 0, m 100 and y 150.
                const int k = 255 - std::max({ qRed(pixel), qGreen(pixel), qBlue(pixel) });
                row[4 * x] = static_cast<char>(255 - qRed(pixel) - k);
                row[4 * x + 1] = static_cast<char>(255 - qGreen(pixel) - k);
                row[4 * x + 2] = static_cast<char>(255 - qBlue(pixel) - k);
                row[4 * x + 3] = static_cast<char>(k);
            } else {
                row[3 * x] = static_cast<char>(qRed(pixel));
                row[3 * x + 1] = static_cast<char>(qGreen(pixel));
                row[3 * x + 2] = static_cast<char>(qBlue(pixel));
            }
        }
        JSAMPROW rows[] = { reinterpret_cast<JSAMPROW>(row.data()) };
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // The bytes are copied out before the buffer libjpeg allocated is released with free.
    const QByteArray bytes(reinterpret_cast<const char*>(out), static_cast<qsizetype>(outSize));
    std::free(out);
    return bytes;
}

// --- Building blocks of the shapes ---

QByteArray bigEndian(quint32 value, int bytes)
{
    // Writes the low `bytes` bytes of `value` with the most significant first, so
    // bigEndian(0x1234, 2) gives 12 34. littleEndian below gives 34 12.
    QByteArray out;
    for (int i = bytes - 1; i >= 0; --i)
        out.append(static_cast<char>((value >> (8 * i)) & 0xff));
    return out;
}

QByteArray littleEndian(quint32 value, int bytes)
{
    QByteArray out;
    for (int i = 0; i < bytes; ++i)
        out.append(static_cast<char>((value >> (8 * i)) & 0xff));
    return out;
}

// A marker segment: 0xFF, its code, its length (which counts itself), its payload. `claimed`
// replaces the true length.
QByteArray segment(int code, const QByteArray& payload, int claimed = -1)
{
    // The length counts its own two bytes and the payload but not the marker, so a 4-byte payload
    // gets length 6. Any `claimed` of 0 or more is written instead.
    const int length = claimed >= 0 ? claimed : static_cast<int>(payload.size()) + 2;
    return QByteArray("\xff", 1) + static_cast<char>(code) + bigEndian(static_cast<quint32>(length), 2)
        + payload;
}

// `jpeg` with `inserted` right after its start marker.
QByteArray afterStart(const QByteArray& jpeg, const QByteArray& inserted)
{
    // The first two bytes are the start marker, FF D8.
    return jpeg.left(2) + inserted + jpeg.mid(2);
}

// `jpeg` with `inserted` after its first segment.
QByteArray afterFirstSegment(const QByteArray& jpeg, const QByteArray& inserted)
{
    // The first segment's length sits at bytes 4 and 5, after FF D8 and the segment's own marker,
    // and it counts itself. The segment therefore ends at 4 plus that length, which needs `jpeg`
    // to begin with a start marker and a segment.
    const qsizetype end = 4 + (static_cast<quint8>(jpeg[4]) << 8 | static_cast<quint8>(jpeg[5]));
    return jpeg.left(end) + inserted + jpeg.mid(end);
}

qsizetype markerAt(const QByteArray& jpeg, int code)
{
    // This finds the first FF followed by `code`; in these seeds the headers it looks for come
    // before any coded data.
    const qsizetype at = jpeg.indexOf(QByteArray("\xff", 1) + static_cast<char>(code));
    // A shape built on a marker its base lacks stops the run, rather than editing the wrong bytes.
    if (at < 0)
        throw std::runtime_error("a seed lacks the marker it is made from");
    return at;
}

// One EXIF directory entry, as a TIFF writes it.
struct Entry {
    quint32 tag;
    quint32 type;
    quint32 count;
    quint32 value; // the value itself when it fits in four bytes, else its offset
};

// An APP1 payload: the EXIF header, a TIFF header whose first directory is at `directory`, then
// that directory (at offset 8) with `entries` (its count may be claimed otherwise) and the
// offset of the next one.
QByteArray exif(
    bool little, quint32 directory, const QList<Entry>& entries, int claimedCount = -1, quint32 next = 0)
{
    auto number = [little](quint32 value, int bytes) {
        return little ? littleEndian(value, bytes) : bigEndian(value, bytes);
    };
    // The TIFF header holds the byte order, 42 and the first directory's offset as told. The
    // directory itself is always written right after, at offset 8, so any other `directory` points
    // somewhere else.
    QByteArray tiff = QByteArray(little ? "II" : "MM") + number(42, 2) + number(directory, 4);
    // The count told may differ from the entries written, for counts that run past the segment.
    tiff += number(static_cast<quint32>(claimedCount >= 0 ? claimedCount : entries.size()), 2);
    for (const Entry& entry : entries) {
        tiff += number(entry.tag, 2) + number(entry.type, 2) + number(entry.count, 4);
        // A SHORT is left-aligned in the value field.
        tiff += entry.type == 3 ? number(entry.value, 2) + QByteArray(2, '\0') : number(entry.value, 4);
    }
    // A next offset of 0 ends the chain of directories, and 8 points back at the same directory.
    tiff += number(next, 4);
    // TIFF offsets count from the start of `tiff`, just after the six-byte Exif header.
    return QByteArray("Exif\0\0", 6) + tiff;
}

constexpr quint32 orientationTag = 0x0112;
// In TIFF, type 3 is SHORT (two bytes) and type 4 is LONG (four bytes).
constexpr quint32 shortType = 3;
constexpr quint32 longType = 4;

QByteArray iccChunk(int number, int count, const QByteArray& bytes)
{
    // Number and count are cast to a single byte each, so only 0 to 255 come out as given.
    return segment(
        0xe2, QByteArray("ICC_PROFILE\0", 12) + static_cast<char>(number) + static_cast<char>(count) + bytes);
}

// `profile` cut into `count` chunks, chunk i numbered by `numberOf(i)` and telling `countOf(i)`;
// written last chunk first when `reversed`.
template <typename Number, typename Count>
QByteArray iccChunks(
    const QByteArray& profile, int count, Number numberOf, Count countOf, bool reversed = false)
{
    QByteArray segments;
    // Each chunk takes the profile's size divided by `count`, rounded up. A 3000-byte profile in
    // 255 chunks gives pieces of 12, so the first 250 chunks hold all 3000 bytes and the last five
    // are empty.
    const qsizetype part = (profile.size() + count - 1) / count;
    for (int i = 0; i < count; ++i) {
        const QByteArray chunk = iccChunk(numberOf(i), countOf(i), profile.mid(i * part, part));
        // When `reversed`, each new chunk goes in front, so chunk 0 ends up last.
        segments = reversed ? chunk + segments : segments + chunk;
    }
    return segments;
}

// The frame header's size fields set to `width` × `height`.
QByteArray claiming(QByteArray jpeg, int frameCode, quint16 width, quint16 height)
{
    // After FF, the code and two length bytes comes the precision at +4. The height follows at +5
    // and the width at +7, each two bytes big-endian.
    const qsizetype frame = markerAt(jpeg, frameCode);
    jpeg.replace(frame + 5, 2, bigEndian(height, 2));
    jpeg.replace(frame + 7, 2, bigEndian(width, 2));
    return jpeg;
}

// --- The seeds ---

void realFiles(SeedFolder& seeds)
{
    const QImage image = picture(QSize(33, 17));
    seeds.add("qt-baseline.jpg", written(image, "jpg"));
    // Quality 5 gives coarse quantisation tables, unlike the 90 of the other seeds.
    seeds.add("qt-baseline-quality-5.jpg", written(image, "jpg", 5));
    seeds.add("qt-progressive.jpg", written(picture(QSize(40, 32)), "jpg", 90, true));
    seeds.add("qt-optimised.jpg", written(image, "jpg", 70, false, true));
    seeds.add("qt-grey.jpg", written(picture(QSize(24, 24), QImage::Format_Grayscale8), "jpg"));
    seeds.add("qt-grey-progressive.jpg",
        written(picture(QSize(24, 24), QImage::Format_Grayscale8), "jpg", 80, true));
    QImage withProfile = image;
    // The colour space is set on a copy, so only this seed carries a profile.
    withProfile.setColorSpace(QColorSpace::DisplayP3);
    seeds.add("qt-icc-profile.jpg", written(withProfile, "jpg"));
    seeds.add(
        "qt-comment.jpg", written(image, "jpg", 90, false, false, QStringLiteral("a comment\nof two lines")));
    seeds.add("qt.png", written(picture(QSize(12, 9)), "png"));
    // The app's writer writes to a file, so its seed goes through a scratch file that is read
    // back.
    ImageFile::writeJpeg(picture(QSize(20, 20)), seeds.scratch("app.jpg"), 85);
    seeds.add("app-writer.jpg", seeds.scratchBytes("app.jpg"));

    struct Encoded {
        const char* name;
        QStringList options;
    };
    const QList<Encoded> encoded {
        { "ffmpeg-420", { "-c:v", "mjpeg", "-pix_fmt", "yuvj420p" } },
        { "ffmpeg-422", { "-c:v", "mjpeg", "-pix_fmt", "yuvj422p" } },
        { "ffmpeg-444", { "-c:v", "mjpeg", "-pix_fmt", "yuvj444p" } },
        { "ffmpeg-grey", { "-c:v", "mjpeg", "-pix_fmt", "gray" } },
        { "ffmpeg-lossless", { "-c:v", "ljpeg", "-pix_fmt", "bgr24" } },
    };
    for (const Encoded& encoding : encoded) {
        const QString name = QLatin1String(encoding.name) + QLatin1String(".jpg");
        // Each run renders one 40×24 frame of ffmpeg's testsrc2 source with the listed encoder and
        // pixel format into a scratch file.
        seeds.run(QStringLiteral("ffmpeg"),
            QStringList { "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=40x24", "-frames:v", "1" }
                + encoding.options + QStringList { seeds.scratch(name) });
        seeds.add(name, seeds.scratchBytes(name));
    }

    Compression cmyk;
    cmyk.input = JCS_CMYK;
    seeds.add("libjpeg-cmyk.jpg", compressed(QSize(24, 16), cmyk));
    Compression ycck = cmyk;
    // The YCCK seed starts from the CMYK settings, stores them as YCCK and makes them progressive.
    ycck.stored = JCS_YCCK;
    ycck.progressive = true;
    seeds.add("libjpeg-ycck-progressive.jpg", compressed(QSize(24, 16), ycck));
    Compression arithmetic;
    arithmetic.arithmetic = true;
    seeds.add("libjpeg-arithmetic.jpg", compressed(QSize(24, 16), arithmetic));
    // This reuses the arithmetic settings, now progressive as well.
    arithmetic.progressive = true;
    seeds.add("libjpeg-arithmetic-progressive.jpg", compressed(QSize(24, 16), arithmetic));
    Compression restarts;
    // A restart interval of 1 puts a restart marker after every MCU, here with 4×1 luma sampling.
    restarts.restartInterval = 1;
    restarts.lumaHorizontal = 4;
    restarts.lumaVertical = 1;
    seeds.add("libjpeg-restarts-sampling-4x1.jpg", compressed(QSize(40, 24), restarts));
    Compression rgb;
    rgb.stored = JCS_RGB;
    rgb.lumaHorizontal = rgb.lumaVertical = 1;
    seeds.add("libjpeg-rgb-components.jpg", compressed(QSize(16, 16), rgb));
}

void lengthsAndCuts(SeedFolder& seeds, const QByteArray& base)
{
    // Each of these is the start marker followed by one segment that claims more bytes than
    // follow, and the file ends there.
    seeds.add("app1-length-beyond-the-file.jpg", base.left(2) + segment(0xe1, "Exif", 0xffff));
    seeds.add("dqt-length-beyond-the-file.jpg", base.left(2) + segment(0xdb, QByteArray(40, '\1'), 0xffff));
    seeds.add("app2-length-beyond-the-file.jpg", base.left(2) + segment(0xe2, "ICC_PROFILE", 0xfff0));
    QByteArray longScan = base;
    // The two bytes after FF DA are the scan header's length, set here to 0xFFFF.
    longScan.replace(markerAt(longScan, 0xda) + 2, 2, QByteArray("\xff\xff", 2));
    seeds.add("sos-length-beyond-the-file.jpg", longScan);
    QByteArray longFrame = base;
    longFrame.replace(markerAt(longFrame, 0xc0) + 2, 2, QByteArray("\xff\xf0", 2));
    seeds.add("sof-length-beyond-the-file.jpg", longFrame);
    QByteArray frameMismatch = base;
    // The frame length's low byte is raised by three, so it disagrees with the components it
    // describes.
    frameMismatch[markerAt(frameMismatch, 0xc0) + 3]
        = static_cast<char>(frameMismatch[markerAt(frameMismatch, 0xc0) + 3] + 3);
    seeds.add("sof-length-mismatch.jpg", frameMismatch);
    // Lengths 0 and 1 are below the 2 bytes that the length field itself takes.
    seeds.add("segment-length-0.jpg", afterStart(base, segment(0xe5, {}, 0)));
    seeds.add("segment-length-1.jpg", afterStart(base, segment(0xe5, {}, 1)));
    for (int i = 1; i <= 12; ++i) {
        // Twelve cuts at i/13 of the base; a 700-byte base would be cut at 53, 107 and so on up to
        // 646.
        const qsizetype cut = base.size() * i / 13;
        seeds.add(QStringLiteral("cut-at-%1.jpg").arg(cut), base.left(cut));
    }
    seeds.add("empty.jpg", {});
    seeds.add("start-marker-only.jpg", QByteArray("\xff\xd8", 2));
    seeds.add("start-and-end-markers.jpg", QByteArray("\xff\xd8\xff\xd9", 4));
    seeds.add("start-marker-and-fill.jpg", QByteArray("\xff\xd8\xff", 3));
    seeds.add("no-end-marker.jpg", base.chopped(2));
    // The 14 bytes of text repeated 40 times put 560 bytes after the file's end.
    seeds.add("bytes-after-the-end.jpg", base + QByteArray("camera trailer").repeated(40));
    seeds.add("not-a-photo.gif", QByteArray("GIF89a\x01\0\x01\0\0\0\0;", 14));
}

void scans(SeedFolder& seeds)
{
    // A progressive picture's first scan, repeated: without its coded data, and with it.
    const QByteArray progressive = written(picture(QSize(16, 16)), "jpg", 90, true);
    const qsizetype scan = markerAt(progressive, 0xda);
    const int length
        = static_cast<quint8>(progressive[scan + 2]) << 8 | static_cast<quint8>(progressive[scan + 3]);
    // `end` starts just past the scan header: its two marker bytes plus the length, which counts
    // itself.
    qsizetype end = scan + 2 + length;
    // This walks the coded data up to the next marker: an FF followed by a byte that is neither 00
    // (stuffing) nor D0 to D7 (restart markers), since both of those belong to the scan. If no
    // marker follows, it stops one byte before the end.
    while (end + 1 < progressive.size()
        && !(static_cast<quint8>(progressive[end]) == 0xff && progressive[end + 1] != 0
            && (static_cast<quint8>(progressive[end + 1]) < 0xd0
                || static_cast<quint8>(progressive[end + 1]) > 0xd7)))
        ++end;
    // `header` is the scan header alone, and `coded` is the header with its coded data.
    const QByteArray header = progressive.mid(scan, 2 + length);
    const QByteArray coded = progressive.mid(scan, end - scan);
    const QByteArray head = progressive.left(scan);
    const QByteArray eoi("\xff\xd9", 2);
    seeds.add("5000-empty-scans.jpg", head + header.repeated(5000) + eoi);
    // The 500-scan and 501-scan seeds differ by exactly one coded scan.
    seeds.add("500-coded-scans.jpg", head + coded.repeated(500) + eoi);
    seeds.add("501-coded-scans.jpg", head + coded.repeated(501) + eoi);
    seeds.add("one-empty-scan-among-coded.jpg", head + coded.repeated(3) + header + coded + eoi);
    seeds.add("scan-of-restart-markers.jpg", head + header + QByteArray("\xff\xd0\xff\xd1\xff\xd2", 6) + eoi);
    // 10000 stuffed FF 00 pairs make 20000 bytes of scan data that decode to nothing else.
    seeds.add("scan-of-stuffed-bytes.jpg", head + header + QByteArray("\xff\x00", 2).repeated(10000) + eoi);
    // 40 coded scans of a 16×16 picture sit under a progressive frame that claims 4000×4000.
    seeds.add(
        "scans-over-a-claimed-4000x4000.jpg", claiming(head + coded.repeated(40) + eoi, 0xc2, 4000, 4000));
}

void exifShapes(SeedFolder& seeds, const QByteArray& base)
{
    for (quint32 orientation = 1; orientation <= 8; ++orientation) {
        // Odd orientations are written little-endian and even ones big-endian, so both byte orders
        // carry values.
        const bool little = orientation % 2 == 1;
        seeds.add(QStringLiteral("exif-orientation-%1-%2.jpg").arg(orientation).arg(little ? "le" : "be"),
            afterStart(
                base, segment(0xe1, exif(little, 8, { { orientationTag, shortType, 1, orientation } }))));
    }
    const QList<Entry> six { { orientationTag, shortType, 1, 6 } };
    seeds.add("exif-directory-outside.jpg", afterStart(base, segment(0xe1, exif(true, 0xfffffff0, six))));
    // Offset 0 points the directory at the TIFF header itself.
    seeds.add("exif-directory-into-the-header.jpg", afterStart(base, segment(0xe1, exif(false, 0, six))));
    // One entry makes 26 bytes of TIFF data (8 of header, 2 of count, 12 of entry and 4 of next),
    // so a directory read from 21 runs past the end.
    seeds.add("exif-directory-at-its-last-byte.jpg", afterStart(base, segment(0xe1, exif(true, 21, six))));
    // The EXIF directory's pointer and the next directory both lead back to the first one.
    seeds.add("exif-directory-loop.jpg",
        afterStart(base, segment(0xe1, exif(true, 8, { { 0x8769, longType, 1, 8 }, six.first() }, -1, 8))));
    seeds.add(
        "exif-count-beyond-the-segment.jpg", afterStart(base, segment(0xe1, exif(false, 8, six, 0xffff))));
    // As many entries as a segment holds, none of them the orientation.
    seeds.add("exif-5000-entries.jpg",
        afterStart(base, segment(0xe1, exif(true, 8, QList<Entry>(5000, { 0x010f, 2, 4, 0 }), 0xffff))));
    seeds.add("exif-orientation-as-long.jpg",
        afterStart(base, segment(0xe1, exif(true, 8, { { orientationTag, longType, 1, 6 } }))));
    // These values lie outside the 1 to 8 written by the loop above.
    for (const quint32 value : { 0u, 9u, 0xffffu }) {
        seeds.add(QStringLiteral("exif-orientation-value-%1.jpg").arg(value),
            afterStart(base, segment(0xe1, exif(false, 8, { { orientationTag, shortType, 1, value } }))));
    }
    seeds.add("exif-empty-segment.jpg", afterStart(base, segment(0xe1, {})));
    seeds.add("exif-header-only.jpg", afterStart(base, segment(0xe1, QByteArray("Exif\0\0", 6))));
    // 12 bytes are the six-byte Exif header plus the first six TIFF bytes, which cuts the
    // directory offset in half.
    seeds.add("exif-tiff-cut-short.jpg", afterStart(base, segment(0xe1, exif(true, 8, six).left(12))));
    seeds.add("exif-twice-first-without.jpg",
        afterStart(base,
            segment(0xe1, exif(true, 8, { { 0x010f, 2, 4, 0 } }))
                + segment(0xe1, exif(true, 8, { { orientationTag, shortType, 1, 3 } }))));
    // An XMP packet comes first in another APP1 segment, so the EXIF segment is not the first
    // APP1.
    seeds.add("exif-after-xmp.jpg",
        afterStart(base,
            segment(0xe1, QByteArray("http://ns.adobe.com/xap/1.0/\0<x/>", 34))
                + segment(0xe1, exif(false, 8, { { orientationTag, shortType, 1, 8 } }))));
}

void iccShapes(SeedFolder& seeds, const QByteArray& base)
{
    const QByteArray profile = QColorSpace(QColorSpace::SRgb).iccProfile();
    // The check makes sure the 255 chunks below have bytes to share.
    if (profile.size() < 255)
        throw std::runtime_error("the sRGB profile is too small to cut into 255 chunks");
    auto add = [&](const char* name, const QByteArray& chunks) { seeds.add(name, afterStart(base, chunks)); };
    add("icc-255-chunks.jpg",
        iccChunks(
            profile, 255, [](int i) { return i + 1; }, [](int) { return 255; }));
    add("icc-255-chunks-last-first.jpg",
        iccChunks(
            profile, 255, [](int i) { return i + 1; }, [](int) { return 255; }, true));
    add("icc-255-chunks-numbers-reversed.jpg",
        iccChunks(
            profile, 255, [](int i) { return 255 - i; }, [](int) { return 255; }));
    add("icc-255-chunks-all-numbered-1.jpg",
        iccChunks(
            profile, 255, [](int) { return 1; }, [](int) { return 255; }));
    // Numbers run from 0 to 254, each one below the numbers of the other seeds.
    add("icc-255-chunks-numbered-from-0.jpg",
        iccChunks(
            profile, 255, [](int i) { return i; }, [](int) { return 255; }));
    // The counts told alternate between 254 and 255.
    add("icc-255-chunks-counts-disagree.jpg",
        iccChunks(
            profile, 255, [](int i) { return i + 1; }, [](int i) { return i % 2 ? 255 : 254; }));
    // All 255 chunks tell a count of 3.
    add("icc-255-chunks-telling-3.jpg",
        iccChunks(
            profile, 255, [](int i) { return i + 1; }, [](int) { return 3; }));
    // Three chunks tell a count of 2, so chunk 3 is numbered beyond it.
    add("icc-chunks-numbered-beyond-their-count.jpg",
        iccChunks(
            profile, 3, [](int i) { return i + 1; }, [](int) { return 2; }));
    // Chunk 1 appears twice, with 100 and then 50 bytes, before chunk 2.
    add("icc-chunk-twice.jpg",
        iccChunk(1, 2, profile.left(100)) + iccChunk(1, 2, profile.left(50))
            + iccChunk(2, 2, profile.mid(100)));
    add("icc-count-0.jpg", iccChunk(1, 0, profile));
    add("icc-header-without-data.jpg", iccChunk(1, 1, {}));
    add("icc-header-cut-short.jpg", segment(0xe2, QByteArray("ICC_PROFILE\0\1", 13)));
    add("icc-empty-segment.jpg", segment(0xe2, {}));
    // Chunks of the largest size: 4 MiB exactly, the most kept; and beyond it.
    const QByteArray full(0xffff - 16, '\x5a');
    QByteArray exactly;
    for (int i = 0; i < 64; ++i)
        exactly += iccChunk(i + 1, 65, full);
    // 64 full chunks hold 4,193,216 bytes, so the 65th holds the 1,088 bytes left to make
    // 4,194,304 exactly.
    exactly += iccChunk(65, 65, QByteArray(4 * 1024 * 1024 - 64 * full.size(), '\x5a'));
    add("icc-4-mib-exactly.jpg", exactly);
    QByteArray beyond;
    // 70 full chunks hold 4,586,330 bytes, past 4 MiB.
    for (int i = 0; i < 70; ++i)
        beyond += iccChunk(i + 1, 70, full);
    add("icc-beyond-4-mib.jpg", beyond);
}

void frames(SeedFolder& seeds, const QByteArray& base)
{
    seeds.add("sof-65535x65535.jpg", claiming(base, 0xc0, 0xffff, 0xffff));
    seeds.add("sof-65500x1.jpg", claiming(base, 0xc0, 65500, 1));
    seeds.add("sof-1x65500.jpg", claiming(base, 0xc0, 1, 65500));
    seeds.add("sof-width-0.jpg", claiming(base, 0xc0, 0, 17));
    seeds.add("sof-height-0.jpg", claiming(base, 0xc0, 33, 0));
    seeds.add("sof-progressive-16000x16000.jpg",
        claiming(written(picture(QSize(16, 16)), "jpg", 90, true), 0xc2, 16000, 16000));
    // 255 components, with sampling factors of 0 and 15.
    QByteArray components;
    for (int i = 0; i < 255; ++i)
        components += QByteArray(1, static_cast<char>(i)) + (i % 2 ? '\xff' : '\0') + '\0';
    // Precision 8, height 16, width 16 and a count of 255 make 6 bytes, followed by 765 bytes of
    // components, under the progressive frame marker.
    const QByteArray manyComponents = segment(0xc2, QByteArray("\x08\x00\x10\x00\x10\xff", 6) + components);
    seeds.add("sof-255-components-first.jpg", afterStart(base, manyComponents));
    QByteArray twelveBits = base;
    twelveBits[markerAt(twelveBits, 0xc0) + 4] = 12;
    seeds.add("sof-12-bit.jpg", twelveBits);
    const qsizetype frame = markerAt(base, 0xc0);
    const int frameLength = static_cast<quint8>(base[frame + 2]) << 8 | static_cast<quint8>(base[frame + 3]);
    // A copy of the frame segment claiming 640×480 is put ahead of the base's own frame.
    const QByteArray frameSegment = claiming(base, 0xc0, 640, 480).mid(frame, 2 + frameLength);
    seeds.add("sof-twice.jpg", afterStart(base, frameSegment));
    seeds.add(
        "sof-255-components.jpg", base.left(frame) + manyComponents + base.mid(frame + 2 + frameLength));
    const qsizetype scan = markerAt(base, 0xda);
    // The frame is moved after the scan. The file keeps the headers between frame and scan and the
    // scan less its last two bytes, then adds the frame and a new end marker.
    seeds.add("sof-after-sos.jpg",
        base.left(frame) + base.mid(frame + 2 + frameLength, scan - frame - 2 - frameLength)
            + base.mid(scan, base.size() - scan - 2) + frameSegment + QByteArray("\xff\xd9", 2));
    seeds.add("sos-without-sof.jpg", base.left(frame) + base.mid(frame + 2 + frameLength));
}

void markers(SeedFolder& seeds, const QByteArray& base)
{
    seeds.add("fill-bytes-10000.jpg", afterFirstSegment(base, QByteArray(10000, '\xff')));
    seeds.add(
        "stray-bytes.jpg", afterFirstSegment(base, QByteArray("stray bytes between segments").repeated(30)));
    seeds.add("restart-and-temporary-markers.jpg",
        afterStart(base, QByteArray("\xff\xd0\xff\x01\xff\xd7\xff\x00", 8)));
    seeds.add("second-start-marker.jpg", afterStart(base, QByteArray("\xff\xd8", 2)));
    seeds.add("reserved-marker.jpg", afterStart(base, segment(0x02, "reserved")));
    seeds.add("adobe-marker.jpg", afterStart(base, segment(0xee, QByteArray("Adobe\0\x64\0\0\0\0\2", 12))));
    seeds.add("restart-interval.jpg", afterStart(base, segment(0xdd, QByteArray("\0\1", 2))));
    // 0xFFFD bytes make the length field 0xFFFF, the largest it holds.
    seeds.add("comment-64k.jpg", afterStart(base, segment(0xfe, QByteArray(0xfffd, 'c'))));
    QByteArray segments;
    for (int i = 0; i < 3000; ++i)
        segments += segment(0xe0 + i % 16, QByteArray(i % 40, 'a'));
    seeds.add("3000-app-segments.jpg", afterStart(base, segments));
}
} // namespace

void makeSeeds(SeedFolder& seeds)
{
    realFiles(seeds);
    // The base of the shapes: a small baseline JPEG whose headers come before its one scan.
    const QByteArray base = written(picture(QSize(33, 17)), "jpg");
    lengthsAndCuts(seeds, base);
    scans(seeds);
    exifShapes(seeds, base);
    iccShapes(seeds, base);
    frames(seeds, base);
    markers(seeds, base);
}
