// Recordings whose header tells no length, as browsers (MediaRecorder's WebM), live recorders and
// crashes leave them, and raw video streams, are read like files that tell it: the length comes
// from the stream itself, to within a frame, also for a file cut off inside a frame; the frame on
// screen at a time is grabbed exactly; sampling takes its moment from that length; and fitting
// shows every frame in its place. A raw stream begun in the middle of a group of pictures (a
// capture started at any moment) is as long as the pictures FFmpeg's decoder gives out for it,
// and shows them from its start.
#include "media/av/AvPtr.h"
#include "media/fit/FitGeometry.h"
#include "media/fit/FittedVideo.h"
#include "media/read/FrameGrabber.h"
#include "media/read/InputFile.h"
#include "media/write/ClipFormat.h"
#include "service/edit/sample/Sample.h"
#include "service/edit/sample/VideoFrames.h"
#include "support/MatroskaShapes.h"
#include "support/MediaFixtures.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <limits>

namespace {
enum class Change { none, cutInAFrame, clustersOfUnknownSize, begunInAGroup, begunAtTheSecondKey };

// Cuts the Matroska file at `path` a few bytes into the frame that starts three quarters of the
// way through it; yields the length of what is left whole (the end of the last frame before the
// cut), in seconds from the file's start.
double cutInAFrame(const QString& path)
{
    struct Packet {
        int64_t pos;
        double end;
    };
    QList<Packet> packets;
    double start = 0.0;
    {
        InputFile input(path);
        start = input.startSeconds();
        const AvPacketPtr packet = makePacket();
        while (input.read(packet.get())) {
            const AVStream* stream = input.stream(packet->stream_index);
            packets.append({ packet->pos,
                static_cast<double>(packet->pts + packet->duration) * av_q2d(stream->time_base) });
            av_packet_unref(packet.get());
        }
    }
    const int64_t cut = packets.at(packets.size() * 3 / 4).pos + 20;
    double end = 0.0;
    for (const Packet& packet : packets) {
        if (packet.pos < cut - 20)
            end = std::max(end, packet.end);
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite) || !file.resize(cut))
        return std::numeric_limits<double>::quiet_NaN();
    return end - start;
}

// Rewrites every cluster's size as unknown (all ones), as a browser's live WebM leaves them.
bool unknownClusterSizes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    const QByteArray bytes = MatroskaShapes::unknownClusterSizes(file.readAll());
    return file.seek(0) && file.write(bytes) == bytes.size();
}

// The frame number a fitted canvas shows, read from its luma where the picture was fitted.
int fittedFrame(const AVFrame* canvas, QSize source)
{
    const QRect rect = FitGeometry::fitRect(source, ClipFormat::size());
    const QImage luma(canvas->data[0] + rect.y() * canvas->linesize[0] + rect.x(), rect.width(),
        rect.height(), canvas->linesize[0], QImage::Format_Grayscale8);
    return MediaFixtures::frameNumber(luma);
}
} // namespace

Q_DECLARE_METATYPE(Change)
Q_DECLARE_METATYPE(MediaFixtures::Video)

class TestRecordingLength : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    void measuredGrabbedSampledAndFitted_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<double>("seconds"); // as recorded
        QTest::addColumn<int>("fps"); // as the file is read
        QTest::addColumn<MediaFixtures::Video>("video");
        QTest::addColumn<Change>("change");
        const QSize size(320, 48);
        const QStringList vp8 { "-c:v", "libvpx", "-b:v", "1M", "-deadline", "realtime", "-cpu-used", "8",
            "-live", "1", "-f", "webm" };
        const QStringList vp9 { "-c:v", "libvpx-vp9", "-b:v", "1M", "-deadline", "realtime", "-cpu-used", "8",
            "-c:a", "libopus", "-ar", "48000", "-live", "1", "-f", "webm" };
        const QStringList liveMatroska { "-live", "1", "-f", "matroska" };
        const auto video = [&](double seconds, int keyInterval, int bFrames, QStringList options) {
            return MediaFixtures::Video { .size = size,
                .seconds = seconds,
                .keyInterval = keyInterval,
                .bFrames = bFrames,
                .frameNumbers = true,
                .outputOptions = options };
        };
        MediaFixtures::Video withSound = video(8.0, 150, 0, vp9);
        withSound.sound = true;
        QTest::newRow("VP8 WebM written live")
            << "vp8.webm" << 12.0 << 30 << video(12.0, 150, 0, vp8) << Change::none;
        QTest::newRow("VP8 WebM written live, clusters of unknown size (as a browser writes)")
            << "browser.webm" << 12.0 << 30 << video(12.0, 150, 0, vp8) << Change::clustersOfUnknownSize;
        QTest::newRow("VP9 and Opus WebM written live")
            << "vp9.webm" << 8.0 << 30 << withSound << Change::none;
        QTest::newRow("H.264 Matroska written live")
            << "live.mkv" << 12.0 << 30 << video(12.0, 300, 3, liveMatroska) << Change::none;
        QTest::newRow("H.264 Matroska written live, cut off inside a frame")
            << "cut.mkv" << 12.0 << 30 << video(12.0, 300, 3, liveMatroska) << Change::cutInAFrame;
        QTest::newRow("raw H.264") << "raw.h264" << 12.0 << 30 << video(12.0, 90, 3, {}) << Change::none;
        QTest::newRow("raw HEVC, open groups of pictures")
            << "raw.hevc" << 4.0 << 30
            << video(
                   4.0, 30, 0, { "-c:v", "libx265", "-x265-params", "log-level=error:open-gop=1:bframes=3" })
            << Change::none;
        QTest::newRow("raw HEVC without timing, read at FFmpeg's 25 fps")
            << "untimed.265" << 4.0 << 25
            << video(4.0, 30, 0,
                   { "-c:v", "libx265", "-x265-params", "log-level=error:vui-timing-info=0", "-f", "hevc" })
            << Change::none;
        QTest::newRow("raw MPEG-2 video")
            << "raw.m2v" << 4.0 << 30 << video(4.0, 15, 0, { "-c:v", "mpeg2video", "-bf", "2", "-q:v", "2" })
            << Change::none;
        // Closed groups of pictures: a still late in the stream starts at the last key frame before it.
        QTest::newRow("raw HEVC, closed groups of pictures")
            << "closed.hevc" << 4.0 << 30
            << video(
                   4.0, 30, 0, { "-c:v", "libx265", "-x265-params", "log-level=error:open-gop=0:bframes=3" })
            << Change::none;
        QTest::newRow("raw MPEG-2 video, closed groups of pictures")
            << "closed.m2v" << 4.0 << 30
            << video(4.0, 15, 0,
                   { "-c:v", "mpeg2video", "-bf", "2", "-q:v", "2", "-flags", "+cgop", "-sc_threshold",
                       "1000000000" })
            << Change::none;
        QTest::newRow("raw MPEG-4 video")
            << "raw.m4v" << 4.0 << 30
            << video(4.0, 15, 0, { "-c:v", "mpeg4", "-bf", "2", "-q:v", "2", "-f", "m4v" }) << Change::none;
        // Begun in the middle: what comes before the first key frame refers to pictures that are
        // not there, and the pictures right after a key frame of an open group that are shown
        // before it refer to some before it: the decoder gives out neither.
        QTest::newRow("raw H.264 with B-frames, begun in a group of pictures")
            << "begun.h264" << 4.0 << 30 << video(4.0, 60, 3, {}) << Change::begunInAGroup;
        QTest::newRow("raw H.264 in open groups of pictures, begun at a recovery point")
            << "recovery.h264" << 4.0 << 30
            << video(4.0, 60, 0, { "-x264-params", "bframes=3:b-adapt=0:b-pyramid=normal:open-gop=1" })
            << Change::begunAtTheSecondKey;
        QTest::newRow("raw HEVC in open groups of pictures, begun at a CRA picture")
            << "cra.hevc" << 4.0 << 30
            << video(4.0, 32, 0,
                   { "-c:v", "libx265", "-x265-params",
                       "log-level=error:open-gop=1:bframes=3:b-adapt=0:scenecut=0" })
            << Change::begunAtTheSecondKey;
        QTest::newRow("raw MPEG-2 video, begun in a group of pictures")
            << "begun.m2v" << 4.0 << 30
            << video(4.0, 15, 0, { "-c:v", "mpeg2video", "-bf", "2", "-q:v", "2" }) << Change::begunInAGroup;
    }
    void measuredGrabbedSampledAndFitted()
    {
        QFETCH(QString, name);
        QFETCH(double, seconds);
        QFETCH(int, fps);
        QFETCH(MediaFixtures::Video, video);
        QFETCH(Change, change);
        const QString path = m_dir.filePath(name);
        const bool begun = change == Change::begunInAGroup || change == Change::begunAtTheSecondKey;
        const QString original = begun ? m_dir.filePath("whole-" + name) : path;
        QVERIFY(MediaFixtures::makeVideo(original, video));
        // The recording's frames at the rate it is read, and the number of the one it begins with.
        double length = std::floor(seconds * video.fps) / fps;
        int first = 0;
        if (change == Change::cutInAFrame)
            length = cutInAFrame(path);
        if (begun) {
            const QList<MediaFixtures::RawPacket> packets = MediaFixtures::rawPackets(original);
            qsizetype at = video.keyInterval / 3;
            if (change == Change::begunAtTheSecondKey) {
                at = 1;
                while (at < packets.size() && !packets[at].key)
                    ++at;
            }
            QVERIFY(at < packets.size() && !packets.first().pos);
            QVERIFY(MediaFixtures::cutFront(original, path, packets[at].pos));
            const int decoded = MediaFixtures::decodedPictures(path);
            QVERIFY2(decoded > 0 && decoded < packets.size() - at,
                qPrintable(QStringLiteral("%1 of %2 pictures").arg(decoded).arg(packets.size() - at)));
            length = double(decoded) / fps;
            first = MediaFixtures::frameNumber(MediaFixtures::firstPicture(path));
            QVERIFY(first > 0);
        }
        if (change == Change::clustersOfUnknownSize)
            QVERIFY(unknownClusterSizes(path));
        QVERIFY(!std::isnan(length));
        const QJsonObject probe = MediaFixtures::probe(path);
        QVERIFY2(!probe.value("format").toObject().contains("duration"), "the header tells a length");
        const double frame = 1.0 / fps;

        // The length, from the video stream (sampling, stills) and from all streams (fitting).
        FrameGrabber grabber(path);
        QVERIFY2(std::abs(grabber.duration() - length) <= frame,
            qPrintable(QStringLiteral("%1 s, not %2 s").arg(grabber.duration()).arg(length)));
        InputFile whole(path, InputFile::Probe::quick);
        const int64_t readBefore = whole.context()->pb->bytes_read;
        QVERIFY2(std::abs(whole.durationSeconds() - length) <= frame,
            qPrintable(QStringLiteral("%1 s, not %2 s").arg(whole.durationSeconds()).arg(length)));
        // A Matroska or WebM file's length comes from its last cluster: it is not read through.
        const int64_t measured = whole.context()->pb->bytes_read - readBefore;
        const int64_t size = QFileInfo(path).size();
        if (name.endsWith(".mkv") || name.endsWith(".webm"))
            QVERIFY2(measured < size / 4,
                qPrintable(QStringLiteral("%1 of %2 bytes read").arg(measured).arg(size)));

        // The frame on screen: at the start, inside a group of pictures, at the last frame.
        const int frames = static_cast<int>(std::lround(length * fps));
        for (const double at :
            { 0.0, std::floor(length * 0.61 * fps) / fps + 0.4 * frame, (frames - 0.5) * frame, 0.05 }) {
            const int shown = MediaFixtures::frameNumber(grabber.grab(at, QSize(160, 24)));
            QVERIFY2(shown == first + static_cast<int>(std::floor(at * fps + 1e-6)),
                qPrintable(QStringLiteral("at %1 s: frame %2").arg(at).arg(shown)));
        }

        // Sampling takes its moment from the length.
        VideoFrames samples(path, m_dir.path(), name, 1);
        const VideoFrames::Step step = samples.next();
        QVERIFY(step.frame);
        const double position = Sample::videoSamplePos(length).first().toDouble();
        QVERIFY2(std::abs(step.frame->seconds - length * position) <= frame,
            qPrintable(QString::number(step.frame->seconds)));

        // Fitted frame by frame: each clip frame shows the last source frame nearest to it or
        // before it.
        FittedVideo fitted(path, 2);
        const int clipFrames = std::min(45, frames * ClipFormat::frameRate / fps);
        int source = 0;
        for (int index = 0; index < clipFrames; ++index) {
            const AVFrame* canvas = fitted.next(45);
            QVERIFY2(canvas, qPrintable(QStringLiteral("clip frame %1 missing").arg(index)));
            while (std::lround((source + 1) * double(ClipFormat::frameRate) / fps) <= index)
                ++source;
            QCOMPARE(fittedFrame(canvas, video.size), first + source);
        }
    }
};

QTEST_GUILESS_MAIN(TestRecordingLength)
#include "TestRecordingLength.moc"
