/*
 * Makes media files and crafted image bytes for tests, and reads results back. Most makers build
 * an ffmpeg command line and hand it to run(), which waits for it and reports failure; probe(),
 * rawPackets(), decodedPictures() and firstPicture() use ffprobe or ffmpeg the same way to inspect
 * output. Test videos carry marks that the readers decode: a colour per second from markerColour()
 * with a white square top-left that whiteCorner() locates, or ten luma stripes spelling the frame
 * number for frameNumber(). Other helpers write pixels directly through libjpeg or QImage, patch
 * headers so a small picture claims other dimensions, relabel colour metadata, or create and
 * release named pipes.
 */
#include "support/MediaFixtures.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QtDebug>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// After <cstdio>: the library's header needs FILE and size_t.
#include <jpeglib.h>

namespace {
// Formats the colour as ffmpeg's 0xRRGGBB, alpha masked off and zero-padded to six digits:
// QColor(30, 200, 30) gives 0x1ec81e.
QString hex(const QColor& colour)
{
    return QStringLiteral("0x%1").arg(colour.rgb() & 0xffffff, 6, 16, QLatin1Char('0'));
}

// An APP1 segment holding a TIFF header and one IFD with the Orientation tag.
QByteArray exifOrientationSegment(int orientation)
{
    // A big-endian TIFF header (MM, 42) whose first IFD sits at offset 8, right after it.
    QByteArray tiff("MM\x00\x2a\x00\x00\x00\x08", 8);
    tiff += QByteArray("\x00\x01", 2); // one entry
    tiff += QByteArray("\x01\x12\x00\x03\x00\x00\x00\x01", 8); // Orientation, SHORT, count 1
    // A SHORT value is left-aligned in the four-byte value field: high byte, low byte, then two
    // bytes of padding.
    tiff += char(0);
    tiff += char(orientation);
    tiff += QByteArray("\x00\x00", 2);
    tiff += QByteArray("\x00\x00\x00\x00", 4); // no next IFD
    const QByteArray payload = QByteArray("Exif\x00\x00", 6) + tiff;
    // The segment length counts its own two bytes and the payload but not the marker, so 32 bytes
    // of payload give 34.
    const int length = static_cast<int>(payload.size()) + 2;
    QByteArray segment("\xff\xe1", 2);
    segment += char((length >> 8) & 0xff);
    segment += char(length & 0xff);
    return segment + payload;
}
quint32 crc32(const QByteArray& bytes)
{
    // CRC-32 with the reflected polynomial 0xEDB88320, an all-ones start and a final inversion, as
    // PNG chunks use. 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, so
    // the polynomial is XORed in only then.
    quint32 crc = 0xffffffffu;
    for (const char byte : bytes) {
        crc ^= static_cast<quint8>(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}
} // namespace

bool MediaFixtures::run(const QString& program, const QStringList& arguments, QByteArray* output)
{
    QProcess process;
    process.start(program, arguments);
    // Waits at most 120 seconds. A timeout, a crash or a non-zero exit code logs the command line
    // with the program's error output and returns false.
    if (!process.waitForFinished(120'000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0) {
        qWarning().noquote() << program << arguments.join(QLatin1Char(' '))
                             << "failed:" << process.readAllStandardError();
        return false;
    }
    // Standard output is handed back only on success, and only when the caller asked for it.
    if (output)
        *output = process.readAllStandardOutput();
    return true;
}

QColor MediaFixtures::markerColour(int second)
{
    static const QList<QColor> colours { QColor(220, 30, 30), QColor(30, 200, 30), QColor(30, 30, 220),
        QColor(230, 220, 30), QColor(220, 30, 220), QColor(30, 210, 210) };
    // Colours repeat every six seconds, so second 7 gets the same green as second 1.
    return colours.at(second % colours.size());
}

int MediaFixtures::frameNumber(const QImage& image)
{
    int number = 0;
    // Samples the middle row at the centre of each tenth of the width, with bit 0 at the left; a
    // grey level above 128 sets the bit. With a width of 640, bit 3 is read at x = 224. These are
    // the stripes the frameNumbers video draws, so numbers come back modulo 1024.
    for (int bit = 0; bit < 10; ++bit) {
        const int x = static_cast<int>((bit + 0.5) * image.width() / 10);
        if (qGray(image.pixel(x, image.height() / 2)) > 128)
            number |= 1 << bit;
    }
    return number;
}

int MediaFixtures::whiteCorner(const QImage& image)
{
    // The points sit a sixteenth of the shorter side in from each corner, inside the quarter-side
    // white square that makePhoto() and makeVideo() draw; in 640×480 the inset is 30 and the
    // square 120 wide. Index 0 is top-left, then clockwise: 1 top-right, 2 bottom-right, 3
    // bottom-left. -1 means no corner is white.
    const int inset = std::min(image.width(), image.height()) / 16;
    const QList<QPoint> corners { QPoint(inset, inset), QPoint(image.width() - 1 - inset, inset),
        QPoint(image.width() - 1 - inset, image.height() - 1 - inset),
        QPoint(inset, image.height() - 1 - inset) };
    for (int i = 0; i < corners.size(); ++i) {
        if (near(image.pixelColor(corners[i]), Qt::white))
            return i;
    }
    return -1;
}

bool MediaFixtures::near(const QColor& a, const QColor& b, int tolerance)
{
    // Compares red, green and blue separately and ignores alpha.
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}

bool MediaFixtures::makeVideo(const QString& path, const Video& video)
{
    const QString duration = QString::number(video.seconds);
    QStringList filters;
    // One full-frame box per second, enabled only for t in [second, second + 1), so each second
    // shows its marker colour.
    for (int second = 0; second < video.seconds; ++second) {
        filters << QStringLiteral("drawbox=x=0:y=0:w=iw:h=ih:color=%1:t=fill:enable='gte(t,%2)*lt(t,%3)'")
                       .arg(hex(markerColour(second)))
                       .arg(second)
                       .arg(second + 1);
    }
    const int square = std::min(video.size.width(), video.size.height()) / 4;
    // The white square over every frame in the top-left corner, a quarter of the shorter side.
    filters << QStringLiteral("drawbox=x=0:y=0:w=%1:h=%1:color=white:t=fill").arg(square);
    // countFrames replaces every mark with a flat luma that rises by 7 per frame: 16, 23, 30 and
    // so on.
    if (video.countFrames)
        filters = QStringList { "geq=lum='16+7*N':cb=128:cr=128" };
    // frameNumbers replaces the marks too, and wins when both flags are set. Stripe k, from
    // floor(X*10/W), shows bit k of the frame number N as luma 235 or 16. The commas inside the
    // expression are escaped because a bare comma separates filters in the chain; the noise
    // changes on each frame.
    if (video.frameNumbers)
        filters
            = QStringList { R"(geq=lum='if(mod(floor(N/pow(2\,floor(X*10/W)))\,2)\,235\,16)':cb=128:cr=128)",
                  "noise=alls=12:allf=t" };

    // The source is black at the requested size, rate and length, and the filters draw everything
    // on it.
    QStringList arguments { "-v", "error", "-y", "-f", "lavfi", "-i",
        QStringLiteral("color=c=black:s=%1x%2:r=%3:d=%4")
            .arg(video.size.width())
            .arg(video.size.height())
            .arg(video.fps)
            .arg(duration) };
    // Sound comes from a second input, a 440 Hz sine of the same length.
    if (video.sound)
        arguments << "-f"
                  << "lavfi"
                  << "-i" << QStringLiteral("sine=frequency=440:sample_rate=44100:duration=%1").arg(duration);
    // -g sets the distance between key frames, in frames.
    arguments << "-vf" << filters.join(QLatin1Char(',')) << "-c:v"
              << "libx264"
              << "-preset"
              << "ultrafast"
              << "-pix_fmt"
              << "yuv420p"
              << "-g" << QString::number(video.keyInterval);
    if (video.bFrames > 0)
        arguments << "-x264-params"
                  << QStringLiteral("bframes=%1:b-adapt=0:b-pyramid=normal").arg(video.bFrames);
    if (video.sound)
        arguments << "-c:a"
                  << "aac"
                  << "-b:a"
                  << "64k";
    // The caller's options come after the built ones, just before the output name.
    arguments << video.outputOptions;
    if (video.rotation == 0)
        return run("ffmpeg", arguments << path);

    // The rotation tag only sticks when the streams are copied.
    QTemporaryDir scratch;
    // The intermediate file keeps the target's suffix, so both runs use the same container; the
    // scratch folder is removed when the function returns.
    const QString plain = scratch.filePath("plain." + QFileInfo(path).suffix());
    // The second run copies the streams unchanged and only adds the rotate tag; it is skipped if
    // the first run fails.
    return run("ffmpeg", arguments << plain)
        && run("ffmpeg",
            { "-v", "error", "-y", "-i", plain, "-c", "copy", "-metadata:s:v:0",
                QStringLiteral("rotate=%1").arg(video.rotation), path });
}

bool MediaFixtures::makePhoto(const QString& path, QSize size, int exifOrientation)
{
    QImage image(size, QImage::Format_RGB32);
    // Matches a video's first second, the first marker colour with the white square top-left, so
    // whiteCorner() can read the orientation.
    image.fill(markerColour(0));
    QPainter painter(&image);
    const int square = std::min(size.width(), size.height()) / 4;
    painter.fillRect(0, 0, square, square, Qt::white);
    painter.end();

    // The format follows the suffix: .png gives PNG, and anything else gives JPEG at quality 95.
    const bool png = path.endsWith(QLatin1String(".png"), Qt::CaseInsensitive);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, png ? "png" : "jpg", 95))
        return false;
    // Only JPEGs get the EXIF segment, and an orientation of 0 leaves the photo without one.
    if (!png && exifOrientation != 0)
        bytes.insert(2, exifOrientationSegment(exifOrientation)); // right after the start-of-image marker
    return writeFile(path, bytes);
}

bool MediaFixtures::makeCameraVideo(const QString& path, QSize size, double seconds)
{
    const QString duration = QString::number(seconds);
    // A camera-like clip: testsrc2 at 30 fps with faint per-frame noise, High-profile H.264 at CRF
    // 19 with a key frame every 30 frames (one a second), 48 kHz stereo AAC, and faststart so the
    // index sits before the media data.
    return run("ffmpeg",
        { "-v", "error", "-y", "-f", "lavfi", "-i",
            QStringLiteral("testsrc2=size=%1x%2:rate=30:duration=%3")
                .arg(size.width())
                .arg(size.height())
                .arg(duration),
            "-f", "lavfi", "-i",
            QStringLiteral("sine=frequency=440:sample_rate=48000:duration=%1").arg(duration), "-vf",
            "noise=alls=4:allf=t", "-c:v", "libx264", "-preset", "veryfast", "-crf", "19", "-g", "30",
            "-pix_fmt", "yuv420p", "-profile:v", "high", "-c:a", "aac", "-b:a", "128k", "-ac", "2",
            "-movflags", "+faststart", path });
}

bool MediaFixtures::makeCameraPhoto(const QString& path, QSize size)
{
    // A single testsrc2 frame with strong uniform noise, at -q:v 2; the suffix chooses the format.
    return run("ffmpeg",
        { "-v", "error", "-y", "-f", "lavfi", "-i",
            QStringLiteral("testsrc2=size=%1x%2:duration=1").arg(size.width()).arg(size.height()),
            "-frames:v", "1", "-vf", "noise=alls=25:allf=u", "-q:v", "2", path });
}

bool MediaFixtures::makeProgressivePhoto(const QString& path, QSize size)
{
    // Opened through the platform's encoding of the path; a failure is logged and returns false.
    std::FILE* file = std::fopen(QFile::encodeName(path).constData(), "wb");
    if (!file) {
        qWarning("cannot write %s", qPrintable(path));
        return false;
    }
    jpeg_compress_struct info {};
    jpeg_error_mgr errors {};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file);
    info.image_width = static_cast<JDIMENSION>(size.width());
    info.image_height = static_cast<JDIMENSION>(size.height());
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // jpeg_set_defaults() reads the colour space and component count, so it runs after they are
    // set.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 90, TRUE);
    // Makes the scans progressive.
    jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    // One RGB row, reused for every scanline.
    std::vector<JSAMPLE> row(static_cast<size_t>(size.width()) * 3);
    // A fixed-seed linear congruential generator, so the noise is the same on every run.
    quint32 noise = 12345;
    while (info.next_scanline < info.image_height) {
        const int y = static_cast<int>(info.next_scanline);
        for (int x = 0; x < size.width(); ++x) {
            // Eight vertical bars. Bits 0, 1 and 2 of the bar index pick 200 or 40 for red, green
            // and blue, so bar 5 (binary 101) is 200, 40, 200.
            const int bar = 8 * x / size.width();
            for (int c = 0; c < 3; ++c) {
                noise = noise * 1664525u + 1013904223u;
                const int base = ((bar >> c) & 1) ? 200 : 40;
                // Each sample adds noise from the generator's top five bits minus 16 (−16 to 15)
                // and a vertical ramp of (y % 256) / 8, which runs 0 to 31 and repeats every 256
                // rows; the sum is clamped to 0–255.
                row[3 * x + c] = JSAMPLE(std::clamp(base + int(noise >> 27) - 16 + (y % 256) / 8, 0, 255));
            }
        }
        JSAMPROW line = row.data();
        // jpeg_write_scanlines() advances next_scanline, which ends the loop.
        jpeg_write_scanlines(&info, &line, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // Success depends on the final close, which flushes the stdio buffer.
    return std::fclose(file) == 0;
}

bool MediaFixtures::makeColourBars(const QString& path, QSize size, int frames)
{
    // SMPTE HD bars encoded losslessly (-qp 0) and tagged BT.709 with limited range in all four
    // colour fields.
    return run("ffmpeg",
        { "-v", "error", "-y", "-f", "lavfi", "-i",
            QStringLiteral("smptehdbars=size=%1x%2:rate=30").arg(size.width()).arg(size.height()),
            "-frames:v", QString::number(frames), "-c:v", "libx264", "-preset", "ultrafast", "-qp", "0",
            "-pix_fmt", "yuv420p", "-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc", "bt709",
            "-color_range", "tv", path });
}

namespace {
// x265's settings: the colour tags (none for an empty `tags`) and a quiet log.
QStringList hevcEncoder(const QString& tags, const QString& preset, int rateFactor)
{
    // Tags are appended to the x265 parameters after a colon, so "a=b" gives log-level=error:a=b.
    // The stream's codec tag is set to hvc1.
    return { "-c:v", "libx265", "-preset", preset, "-crf", QString::number(rateFactor), "-x265-params",
        QStringLiteral("log-level=error") + (tags.isEmpty() ? QString() : QLatin1Char(':') + tags), "-tag:v",
        "hvc1" };
}

// One colour channel of an SDR picture in BT.2020 primaries (16-bit R'G'B' in channels 0 to 2 of
// geq's stored values) as HLG signal: light with SDR white at 203 nits on a 1,000-nit display, the
// inverse of the display's system gamma (1.2) applied to its luminance, then the OETF.
QString hlgChannel(char channel)
{
    // Linearises each stored channel with a 2.4 power into registers 0 to 2.
    const QString light = QStringLiteral("st(0,pow(r(X,Y)/65535,2.4));st(1,pow(g(X,Y)/65535,2.4));"
                                         "st(2,pow(b(X,Y)/65535,2.4));");
    // Register 3 holds BT.2020 luminance scaled to 0.203 of the 1,000-nit peak. Register 4 holds
    // the chosen channel times luminance^(-1/6), which undoes gamma 1.2 on luminance, or 0 for
    // black so pow() never sees zero. 'r' picks register 0, 'g' register 1, and any other
    // character register 2.
    const QString scene = QStringLiteral("st(3,0.203*(0.2627*ld(0)+0.678*ld(1)+0.0593*ld(2)));"
                                         "st(4,if(gt(ld(3),0),pow(ld(3),-1/6)*0.203*ld(%1),0));")
                              .arg(channel == 'r'      ? 0
                                      : channel == 'g' ? 1
                                                       : 2);
    // The OETF: a square root below 1/12 and a logarithm above, scaled to 16 bits. White gives
    // 0.203^(5/6) ≈ 0.265 of scene light and a signal of about 0.75.
    return light + scene
        + QStringLiteral(
            "65535*if(lte(ld(4),1/12),sqrt(3*ld(4)),0.17883277*log(12*ld(4)-0.28466892)+0.55991073)");
}
} // namespace

double MediaFixtures::pqSignal(double nits)
{
    // PQ constants, with light normalised by its 10,000-nit peak. 10,000 nits gives exactly 1,
    // 1,000 nits about 0.75, and 203 nits about 0.58.
    constexpr double m1 = 2610.0 / 16384.0;
    constexpr double m2 = 2523.0 / 4096.0 * 128.0;
    constexpr double c1 = 3424.0 / 4096.0;
    constexpr double c2 = 2413.0 / 4096.0 * 32.0;
    constexpr double c3 = 2392.0 / 4096.0 * 32.0;
    const double y = std::pow(nits / 10000.0, m1);
    return std::pow((c1 + c2 * y) / (1.0 + c3 * y), m2);
}

bool MediaFixtures::remakeInColours(const QString& path, const QString& sdr, Colours colours, int frames)
{
    // The shared head of the zscale conversions: input read as BT.709 in transfer, matrix and
    // primaries, with limited range in and out.
    const QString fromSdr = QStringLiteral("zscale=tin=bt709:min=bt709:pin=bt709:rin=limited:r=limited");
    QString filter;
    QString tags;
    switch (colours) {
    case Colours::pq:
        // npl=203 places SDR white at 203 nits in the PQ signal.
        filter = fromSdr + ":t=smpte2084:m=bt2020nc:p=bt2020:npl=203";
        tags = "colorprim=bt2020:transfer=smpte2084:colormatrix=bt2020nc";
        break;
    case Colours::hlg:
        // zscale's own HLG applies the system gamma to each channel, which shifts saturated
        // colours; the luminance's gamma is worked out here.
        filter
            = QStringLiteral("zscale=tin=bt709:min=bt709:pin=bt709:rin=limited:t=bt709:p=bt2020:m=gbr:r=full,"
                             "format=gbrp16le,geq=r='%1':g='%2':b='%3',"
                             "zscale=tin=arib-std-b67:pin=bt2020:min=gbr:rin=full:t=arib-std-b67:p=bt2020:"
                             "m=bt2020nc:r=limited")
                  .arg(hlgChannel('r'), hlgChannel('g'), hlgChannel('b'));
        tags = "colorprim=bt2020:transfer=arib-std-b67:colormatrix=bt2020nc";
        break;
    case Colours::bt2020:
        filter = fromSdr + ":t=bt2020-10:m=bt2020nc:p=bt2020";
        tags = "colorprim=bt2020:transfer=bt2020-10:colormatrix=bt2020nc";
        break;
    case Colours::bt709:
        // null passes frames through unchanged, so only the tags are set.
        filter = "null";
        tags = "colorprim=bt709:transfer=bt709:colormatrix=bt709";
        break;
    case Colours::untagged:
        // Clears the frame's colour tags; `tags` stays empty, so hevcEncoder() adds none.
        filter = "setparams=color_primaries=unknown:color_trc=unknown:colorspace=unknown";
        break;
    }
    // The picture is worked once and shown `frames` times.
    const QString graph = QStringLiteral("trim=end_frame=1,%1,format=yuv420p10le,loop=loop=%2:size=1:start=0,"
                                         "setpts=N/30/TB")
                              .arg(filter)
                              .arg(frames - 1);
    // CRF 4 keeps the encoded picture close to the filter's output.
    return run("ffmpeg",
        QStringList { "-v", "error", "-y", "-i", sdr, "-vf", graph, "-r", "30" }
            + hevcEncoder(tags, "ultrafast", 4) + QStringList { path });
}

bool MediaFixtures::makePqRamp(const QString& path, QSize size, double topNits, int contentLight)
{
    QString tags = "colorprim=bt2020:transfer=smpte2084:colormatrix=bt2020nc";
    // Adds content light levels with the frame average at a tenth of the maximum, so 1,000 gives
    // max-cll=1000,100.
    if (contentLight > 0)
        tags += QStringLiteral(":max-cll=%1,%2").arg(contentLight).arg(contentLight / 10);
    // A horizontal 10-bit ramp from limited-range black 64 up to 64 + 876 × pqSignal(topNits) at
    // the right edge, with neutral chroma 512; for 1,000 nits the edge is about 724.
    const QString ramp
        = QStringLiteral("geq=lum='64+876*%1*X/(W-1)':cb=512:cr=512").arg(pqSignal(topNits), 0, 'f', 6);
    // 0.2 s at 30 fps gives six frames.
    return run("ffmpeg",
        QStringList { "-v", "error", "-y", "-f", "lavfi", "-i",
            QStringLiteral("color=black:size=%1x%2:rate=30:duration=0.2")
                .arg(size.width())
                .arg(size.height()),
            "-vf", "format=yuv420p10le," + ramp }
            + hevcEncoder(tags, "ultrafast", 4) + QStringList { path });
}

bool MediaFixtures::makeCameraHevc(const QString& hlgPath, const QString& sdrPath, QSize size, double seconds)
{
    // The first pass converts testsrc2 with light noise to HLG in BT.2020 (SDR white at 203 nits)
    // and encodes it as 10-bit x265 with a key frame every 30 frames. The second pass runs only
    // after the first succeeds: it copies the same stream and rewrites its three colour fields to
    // code point 1 in the bitstream, so both files hold identical pictures and differ only in
    // their colour tags.
    return run("ffmpeg",
               QStringList { "-v", "error", "-y", "-f", "lavfi", "-i",
                   QStringLiteral("testsrc2=size=%1x%2:rate=30:duration=%3")
                       .arg(size.width())
                       .arg(size.height())
                       .arg(seconds),
                   "-vf",
                   "noise=alls=4:allf=t,zscale=tin=bt709:min=bt709:pin=bt709:t=arib-std-b67:m=bt2020nc:"
                   "p=bt2020:npl=203,format=yuv420p10le",
                   "-g", "30" }
                   + hevcEncoder("colorprim=bt2020:transfer=arib-std-b67:colormatrix=bt2020nc", "faster", 20)
                   + QStringList { hlgPath })
        && run("ffmpeg",
            { "-v", "error", "-y", "-i", hlgPath, "-c", "copy", "-bsf:v",
                "hevc_metadata=colour_primaries=1:transfer_characteristics=1:matrix_coefficients=1",
                sdrPath });
}

bool MediaFixtures::makePlainPhoto(const QString& path, QSize size, const QString& colour)
{
    // One frame of a single colour. `colour` goes straight into ffmpeg's colour option, and the
    // suffix chooses the format.
    return run("ffmpeg",
        { "-v", "error", "-y", "-f", "lavfi", "-i",
            QStringLiteral("color=c=%1:s=%2x%3").arg(colour).arg(size.width()).arg(size.height()),
            "-frames:v", "1", path });
}

bool MediaFixtures::makeAudio(const QString& path, double seconds, bool coverArt)
{
    QStringList arguments { "-v", "error", "-y", "-f", "lavfi", "-i",
        QStringLiteral("sine=frequency=440:duration=%1").arg(seconds) };
    // A 32×32 red frame is a second input. Both inputs are mapped, and one frame is kept as PNG
    // and marked attached_pic, so the file carries it as cover art.
    if (coverArt)
        arguments << "-f"
                  << "lavfi"
                  << "-i"
                  << "color=c=red:s=32x32:d=0.04"
                  << "-map"
                  << "0"
                  << "-map"
                  << "1"
                  << "-frames:v"
                  << "1"
                  << "-c:v"
                  << "png"
                  << "-disposition:v"
                  << "attached_pic";
    return run("ffmpeg",
        arguments << "-c:a"
                  << "aac" << path);
}

QByteArray MediaFixtures::noisyPhoto(QSize size, const char* format)
{
    QImage image(size, QImage::Format_RGB32);
    quint32 state = 12345;
    // Every pixel gets 24 bits from a fixed-seed linear congruential generator and is fully
    // opaque, so the picture barely compresses and is the same on each call.
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            state = state * 1664525u + 1013904223u;
            line[x] = 0xff000000u | (state >> 8);
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Quality 90, where the format uses one.
    image.save(&buffer, format, 90);
    return bytes;
}

bool MediaFixtures::makePipe(const QString& path)
{
    // Creates a FIFO that only the owner can read and write; it fails if the path already exists.
    return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
}

void MediaFixtures::releasePipe(const QString& path)
{
    // Opening the writing end wakes a reader waiting in open(); closing it gives that reader the
    // end of the data. Without a reader the open fails at once (ENXIO), which is fine.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0)
        ::close(fd);
}

QByteArray MediaFixtures::pngClaiming(quint32 width, quint32 height)
{
    // A real 4×4 PNG, whose header is then made to claim `width` × `height` with a valid CRC so
    // readers accept the header.
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "png");
    // Signature (8), IHDR length (4), "IHDR" (4), width, height, …; the CRC covers type and data.
    for (int i = 0; i < 4; ++i) {
        bytes[16 + i] = char((width >> (24 - 8 * i)) & 0xff);
        bytes[20 + i] = char((height >> (24 - 8 * i)) & 0xff);
    }
    // Offset 12 is where the chunk type starts; 4 + 13 bytes cover the type and the IHDR data, and
    // the CRC follows at 29.
    const quint32 crc = crc32(bytes.mid(12, 4 + 13));
    for (int i = 0; i < 4; ++i)
        bytes[29 + i] = char((crc >> (24 - 8 * i)) & 0xff);
    return bytes;
}

QByteArray MediaFixtures::jpegClaiming(quint16 width, quint16 height, bool progressive)
{
    QByteArray bytes;
    // Progressive output comes from QImageWriter with progressive scans; either way the picture is
    // 16×16 noise.
    if (progressive) {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpg");
        writer.setProgressiveScanWrite(true);
        writer.write(QImage::fromData(noisyPhoto(QSize(16, 16), "png")));
    } else {
        bytes = noisyPhoto(QSize(16, 16), "jpg");
    }
    // The frame header: marker (2), length (2), precision (1), height, width.
    const qsizetype frame = bytes.indexOf(QByteArray(progressive ? "\xff\xc2" : "\xff\xc0", 2));
    if (frame < 0)
        return {};
    // Height comes before width in the frame header, each big-endian: a height of 300 writes 01
    // 2C.
    bytes[frame + 5] = char(height >> 8);
    bytes[frame + 6] = char(height & 0xff);
    bytes[frame + 7] = char(width >> 8);
    bytes[frame + 8] = char(width & 0xff);
    return bytes;
}

QByteArray MediaFixtures::jpegRepeatingScans(quint16 width, quint16 height, int scans, bool coded)
{
    const QByteArray bytes = jpegClaiming(width, height, true);
    // The first start-of-scan. Its length field counts itself and the scan header but not the
    // marker, so coded data starts at scan + 2 + length.
    const qsizetype scan = bytes.indexOf(QByteArray("\xff\xda", 2));
    if (scan < 0)
        return {};
    const int length
        = static_cast<unsigned char>(bytes[scan + 2]) << 8 | static_cast<unsigned char>(bytes[scan + 3]);
    const qsizetype data = scan + 2 + length;
    // The coded data ends at the next marker: a 0xFF followed by neither 0x00 nor a restart.
    qsizetype end = data;
    // Walks to the next marker. FF 00 is a stuffed byte and FF D0 to D7 are restarts, and both
    // belong to the coded data.
    while (end + 1 < bytes.size()) {
        const auto next = static_cast<unsigned char>(bytes[end + 1]);
        if (static_cast<unsigned char>(bytes[end]) == 0xff && next != 0 && (next < 0xd0 || next > 0xd7))
            break;
        ++end;
    }
    // With `coded` each copy holds the scan header and its data; without it, just the header.
    // Everything before the first scan is kept, everything after it is dropped, and an
    // end-of-image marker closes the copies: `scans` 3 gives three scans back to back.
    const QByteArray one = bytes.mid(scan, (coded ? end : data) - scan);
    return bytes.left(scan) + one.repeated(scans) + QByteArray("\xff\xd9", 2);
}

QByteArray MediaFixtures::svgDrawing(const QString& link)
{
    // Both spellings of the link: SVG 1.1's (which Qt's reader follows) and SVG 2's.
    return QStringLiteral(
        R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" )"
        R"(width="120" height="80"><image width="120" height="80" xlink:href="%1" href="%1"/></svg>)")
        .arg(link.toHtmlEscaped())
        .toUtf8();
}

bool MediaFixtures::writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // Truncates an existing file, and returns true only if every byte was written.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QJsonObject MediaFixtures::probe(const QString& path)
{
    QByteArray output;
    // -count_packets adds each stream's packet count. A failed run or unreadable JSON gives an
    // empty object.
    if (!run("ffprobe",
            { "-v", "error", "-count_packets", "-show_streams", "-show_format", "-of", "json", path },
            &output))
        return {};
    return QJsonDocument::fromJson(output).object();
}

QJsonObject MediaFixtures::stream(const QJsonObject& probe, const QString& type)
{
    // Returns the first stream whose codec_type matches, such as "video" or "audio", or an empty
    // object if none does.
    for (const QJsonValue& stream : probe.value("streams").toArray()) {
        if (stream.toObject().value("codec_type").toString() == type)
            return stream.toObject();
    }
    return {};
}

bool MediaFixtures::cutFront(const QString& from, const QString& to, qint64 offset)
{
    QFile in(from);
    // Copies everything from `offset` on; a missing source or a failed seek writes nothing.
    if (!in.open(QIODevice::ReadOnly) || !in.seek(offset))
        return false;
    return writeFile(to, in.readAll());
}

bool MediaFixtures::repeatFile(const QString& from, const QString& to, qint64 bytes)
{
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    const QByteArray unit = in.readAll();
    // An empty source fails, because the chunk could never grow.
    if (unit.isEmpty())
        return false;
    // Written a few megabytes at a time.
    QByteArray chunk;
    // The chunk is whole copies of the source and at least 4 MiB, so a 1 MiB source gives a 4 MiB
    // chunk.
    while (chunk.size() < 4 * 1024 * 1024)
        chunk += unit;
    QFile out(to);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // Whole chunks are written until `bytes` is reached, so the file ends up a multiple of the
    // chunk's size: asking for 10 MiB with a 4 MiB chunk writes 12 MiB. A `bytes` of 0 or less
    // writes nothing.
    for (qint64 written = 0; written < bytes; written += chunk.size()) {
        if (out.write(chunk) != chunk.size())
            return false;
    }
    return out.flush();
}

QList<MediaFixtures::RawPacket> MediaFixtures::rawPackets(const QString& path)
{
    QByteArray output;
    // Lists only the first video stream's packets, with their position and flags.
    if (!run("ffprobe",
            { "-v", "error", "-select_streams", "v:0", "-show_entries", "packet=pos,flags", "-of", "json",
                path },
            &output))
        return {};
    QList<RawPacket> packets;
    for (const QJsonValue& packet : QJsonDocument::fromJson(output).object().value("packets").toArray()) {
        const QJsonObject fields = packet.toObject();
        // ffprobe reports pos as a string, and a key packet's flags start with K.
        packets.append({ fields.value("pos").toString().toLongLong(),
            fields.value("flags").toString().startsWith('K') });
    }
    return packets;
}

int MediaFixtures::decodedPictures(const QString& path)
{
    QByteArray output;
    // -count_frames decodes the whole stream. nb_read_frames comes back as a string; anything that
    // is not a number gives -1, as does a failed run.
    if (!run("ffprobe",
            { "-v", "quiet", "-select_streams", "v:0", "-count_frames", "-show_entries",
                "stream=nb_read_frames", "-of", "json", path },
            &output))
        return -1;
    const QJsonArray streams = QJsonDocument::fromJson(output).object().value("streams").toArray();
    bool isNumber = false;
    const int pictures = streams.first().toObject().value("nb_read_frames").toString().toInt(&isNumber);
    return isNumber ? pictures : -1;
}

QImage MediaFixtures::firstPicture(const QString& path)
{
    QTemporaryDir scratch;
    const QString png = scratch.filePath("first.png");
    // Decodes the first picture to a PNG in a scratch folder and loads it before the folder is
    // removed; a failure gives a null image.
    if (!run("ffmpeg", { "-v", "quiet", "-y", "-i", path, "-frames:v", "1", png }))
        return {};
    return QImage(png);
}
