#pragma once

#include <QColor>
#include <QImage>
#include <QJsonObject>
#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>

// Media files for tests, made on the spot with the `ffmpeg` program (and Qt for photos), and
// probed with `ffprobe`. Every picture carries markers a test can look for: the whole frame in
// markerColour(k) during second k, and a white square in the stored picture's top-left corner
// (a quarter of its shorter side), which shows where a rotation took that corner.
// Functions return false (after a warning with the tool's output) when the file could not be
// made: wrap them in QVERIFY.
class MediaFixtures {
public:
    MediaFixtures() = delete;

    struct Video {
        QSize size { 160, 96 }; // stored size
        double seconds = 2.0;
        int fps = 30;
        // The "rotate" tag: 0, 90, 180 or 270. Players (and FFmpeg 5.1) show a picture tagged 90
        // turned a quarter counter-clockwise, one tagged 270 a quarter clockwise.
        int rotation = 0;
        bool sound = false; // a 440 Hz tone
        int keyInterval = 15; // frames between key frames
        // B-frames between reference frames, in a fixed pattern whose middle B-frame is itself a
        // reference (with 3: I b B b P b B b P …, lower case for frames nothing refers to).
        int bFrames = 0;
        // Instead of the markers, frame n is a flat grey of luma 16 + 7n (n below 32).
        bool countFrames = false;
        // Instead of the markers, frame n shows its number (below 1024) in ten upright stripes,
        // bit k in the k-th from the left: white for 1, black for 0 (see frameNumber()), under a
        // light grain that changes every frame, as a camera's does (so the file is not tiny).
        bool frameNumbers = false;
        // Further output options of the `ffmpeg` program, after the codec settings, which they
        // may override (another codec, a container's timing).
        QStringList outputOptions {};
    };

    // An H.264 movie (container from the extension: .mp4, .mov, .ts, …), unless outputOptions
    // choose another codec.
    static bool makeVideo(const QString& path, const Video& video);
    // A JPEG or PNG (by extension) in markerColour(0) with the corner square; a JPEG also gets an
    // EXIF orientation tag (1 to 8) when `exifOrientation` is not 0.
    static bool makePhoto(const QString& path, QSize size, int exifOrientation = 0);
    // Camera-like files for benchmarks, without markers: a moving test pattern with grain. The
    // movie is H.264 High at about 15 Mbit/s for 1080p, a key frame every second, 30 fps, with
    // AAC stereo sound; the photo a JPEG of about 5 MB at 4000 × 3000.
    static bool makeCameraVideo(const QString& path, QSize size, double seconds);
    static bool makeCameraPhoto(const QString& path, QSize size);
    // A progressive JPEG of camera-like noise over a test pattern (about 40 MB at 12000 × 9000),
    // written a row at a time: its decoder holds every coefficient at once whatever the scale.
    static bool makeProgressivePhoto(const QString& path, QSize size);
    // A baseline JPEG of one colour (a colour name ffmpeg knows, e.g. "red"), cheap to make at
    // any size the format allows: no picture of that size is held by the test.
    static bool makePlainPhoto(const QString& path, QSize size, const QString& colour);
    // Colour bars (ffmpeg's smptehdbars, which hold a 100 % white patch) as an H.264 movie in SDR
    // BT.709, tagged so and coded without loss, 30 fps.
    static bool makeColourBars(const QString& path, QSize size, int frames);
    // How remakeInColours() codes an SDR picture.
    enum class Colours { pq, hlg, bt2020, bt709, untagged };
    // A 10-bit HEVC movie (30 fps, `frames` long) of the first picture of the SDR BT.709 movie at
    // `sdr` in `colours`: PQ with SDR white at 203 nits and HLG with it at 75 % signal, as ITU-R
    // BT.2408 places reference white (HLG shown on a 1,000-nit display, its system gamma applied
    // to luminance as BT.2100 defines it), both in BT.2020; SDR in BT.2020; BT.709 in 10 bits; or
    // BT.709's pixels without any colour tags.
    static bool remakeInColours(const QString& path, const QString& sdr, Colours colours, int frames);
    // A 10-bit HEVC movie tagged PQ and BT.2020 whose picture is a grey ramp from black at the
    // left to `topNits` at the right in even steps of PQ signal; with `contentLight` (nits) it
    // carries that content light level (MaxCLL).
    static bool makePqRamp(const QString& path, QSize size, double topNits, int contentLight = 0);
    // PQ's signal (0 to 1) for `nits`.
    static double pqSignal(double nits);
    // Camera-like 10-bit HEVC (the picture of makeCameraVideo, about 15 Mbit/s at 1080p, a key
    // frame every second, no sound), one stream written twice: tagged HLG in BT.2020 at
    // `hlgPath`, tagged BT.709 SDR at `sdrPath`.
    static bool makeCameraHevc(const QString& hlgPath, const QString& sdrPath, QSize size, double seconds);
    // A sound-only file (AAC in the container of the extension, e.g. .m4a); with `coverArt` it
    // also holds a small PNG marked as an attached picture, as music files carry their covers.
    static bool makeAudio(const QString& path, double seconds, bool coverArt = false);
    // A picture of random noise (the same every time) encoded as "jpg" or "png" in memory: its
    // data runs to the end of the file, so a copy cut short misses part of the picture.
    static QByteArray noisyPhoto(QSize size, const char* format);
    // A named pipe: a reader that opens it waits until a writer comes.
    static bool makePipe(const QString& path);
    // Lets readers blocked on the pipe at `path` go on, to an empty read (a test's way out of a
    // hang).
    static void releasePipe(const QString& path);
    // A small valid PNG whose header claims `width` × `height` pixels.
    static QByteArray pngClaiming(quint32 width, quint32 height);
    // A small JPEG whose header claims `width` × `height` pixels (its data holds 16 × 16): the JPEG
    // reader decodes it, at a reduced scale, as a mostly grey picture of that size. A progressive
    // one is written in several scans (4:2:0), whose decoder holds every coefficient at once.
    static QByteArray jpegClaiming(quint16 width, quint16 height, bool progressive = false);
    // A progressive jpegClaiming() whose first scan is written `scans` times, then the end marker:
    // with `coded` each copy keeps that scan's coded data (a few bytes for the 16 × 16 picture),
    // without it only the scan's header is left, so one scan is a file of headers without image
    // data. Every scan is worked over the whole claimed picture by a decoder.
    static QByteArray jpegRepeatingScans(quint16 width, quint16 height, int scans, bool coded);
    // An SVG document of 120 × 80 that draws the picture at `link` (a path, absolute or relative)
    // over its whole area, as an SVG reader would.
    static QByteArray svgDrawing(const QString& link);
    // A file holding exactly `bytes`.
    static bool writeFile(const QString& path, const QByteArray& bytes);
    // The file at `from` without its first `offset` bytes, at `to`: a raw stream cut at a packet's
    // start (rawPackets()), as a recording begun in the middle of a stream begins.
    static bool cutFront(const QString& from, const QString& to, qint64 offset);
    // The file at `from` written again and again at `to` until it holds at least `bytes`: one
    // encoded group of pictures of a raw stream makes a long stream in a moment.
    static bool repeatFile(const QString& from, const QString& to, qint64 bytes);
    // The video packets of the raw stream at `path` as ffprobe reads them (in decoding order).
    struct RawPacket {
        qint64 pos = 0;
        bool key = false;
    };
    static QList<RawPacket> rawPackets(const QString& path);
    // The pictures FFmpeg's decoder gives out for the file's video stream, every packet given to
    // it (ffprobe -count_frames); -1 when ffprobe cannot read the file.
    static int decodedPictures(const QString& path);
    // The first picture FFmpeg's decoder gives out for the file's video, as a PNG decodes it.
    static QImage firstPicture(const QString& path);

    static QColor markerColour(int second);
    // The number a picture of a frameNumbers fixture shows, read across its middle row.
    static int frameNumber(const QImage& image);
    // Where the white corner square of a fixture picture is: 0 top-left, 1 top-right, 2
    // bottom-right, 3 bottom-left; -1 when no corner is white.
    static int whiteCorner(const QImage& image);
    // Whether two colours differ by at most `tolerance` in every channel (lossy codecs shift them).
    static bool near(const QColor& a, const QColor& b, int tolerance = 40);

    // ffprobe's view of a file: {"streams": [...], "format": {...}}, packets counted per stream
    // ("nb_read_packets"). An empty object when ffprobe cannot read the file.
    static QJsonObject probe(const QString& path);
    // The first stream of `type` ("video", "audio") in a probe; empty when there is none.
    static QJsonObject stream(const QJsonObject& probe, const QString& type);

private:
    static bool run(const QString& program, const QStringList& arguments, QByteArray* output = nullptr);
};
