/*
 * Exercises the media layer end to end against videos generated on demand. FrameGrabber is checked
 * reading pictures at given times and turning rotated sources upright. FittedVideo and ClipWriter,
 * with ClipAudio when there is sound, produce clips whose probed streams and pixels are checked.
 * Clips are joined by copying their packets through OutputFile, and MediaError is expected for
 * files that cannot be read. All fixtures live in one temporary directory for the whole run. The
 * helpers feed the writer every picture first, then sound cut to the pictures' length, then call
 * finish.
 */
#include "media/av/MediaError.h"
#include "media/fit/CanvasFitter.h"
#include "media/fit/ClipAudio.h"
#include "media/fit/FittedVideo.h"
#include "media/read/FrameGrabber.h"
#include "media/read/InputFile.h"
#include "media/write/ClipFormat.h"
#include "media/write/ClipWriter.h"
#include "media/write/OutputFile.h"
#include "support/MediaFixtures.h"

#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>

namespace {
// Writes the first `maxFrames` clip frames of `source` (and its sound, when it has any) to `path`.
int writeClip(const QString& source, const QString& path, int maxFrames, ClipFormat::Quality quality,
    int threads, bool sound)
{
    // The picture side fixes the clip's length: frameCount after the loop is both the return value
    // and the point where the sound stops.
    FittedVideo picture(source, threads);
    ClipWriter writer(path, quality, threads, sound);
    // next returns null once maxFrames frames are out or the source runs dry, which ends the loop;
    // a one-second 30 fps source gives 30 frames even with maxFrames 45.
    while (const AVFrame* frame = picture.next(maxFrames))
        writer.writePicture(frame);
    if (sound) {
        ClipAudio audio(source);
        // Sound end in samples matching the pictures: frames × sampleRate / frameRate, multiplied
        // in 64 bits before dividing. With the probe's expected 48000 Hz and 30 fps, 45 frames
        // give 45 × 48000 / 30 = 72000 samples, i.e. 1.5 s.
        const int64_t end = int64_t(picture.frameCount()) * ClipFormat::sampleRate / ClipFormat::frameRate;
        // Sound frames are requested in the writer's frame size and stop at end, so the audio
        // length tracks the pictures; the probe below allows 0.03 s of difference.
        while (const AVFrame* frame = audio.next(writer.soundFrameSize(), end))
            writer.writeSound(frame);
    }
    // Called once both streams are written; the clip is only probed or read after this.
    writer.finish();
    return picture.frameCount();
}

// A photo clip: one canvas in a flat colour, `frames` times.
void writeStillClip(const QString& path, int frames, ClipFormat::Quality quality, int threads)
{
    // One canvas is reused for every frame; only its pts changes, counting 0, 1, 2 … so each frame
    // is one frame later than the last.
    AvFramePtr canvas = CanvasFitter::blackCanvas(ClipFormat::size());
    // No sound here, so the still clip has a video stream only.
    ClipWriter writer(path, quality, threads, false);
    for (int i = 0; i < frames; ++i) {
        // With 21 frames this gives pts 0 to 20, which the join test counts as 0.7 s at 30 fps.
        canvas->pts = i;
        writer.writePicture(canvas.get());
    }
    writer.finish();
}

// Grabbed at the display size so point is in display pixels, e.g. (540, 960) is the middle of a
// 1080 × 1920 clip.
QColor colourAt(const QString& path, double seconds, QPoint point)
{
    FrameGrabber grabber(path);
    return grabber.grab(seconds, grabber.displaySize()).pixelColor(point);
}
} // namespace

// Each private slot is a Qt Test case; a slot ending in _data supplies the rows for the slot of
// the same name.
class TestVideoClips : public QObject {
    Q_OBJECT
private:
    // Lives for the whole run, so fixture files made by one test or row are reused by later ones.
    QTemporaryDir m_dir;

    // Generates the video only when no file of that name exists yet, so a name must always come
    // with the same parameters: a second request with different ones gets the first file. An empty
    // path means generation failed, which each caller checks with QVERIFY.
    QString fixture(const QString& name, const MediaFixtures::Video& video)
    {
        const QString path = m_dir.filePath(name);
        if (!QFile::exists(path) && !MediaFixtures::makeVideo(path, video))
            return {};
        return path;
    }

private slots:
    // Each row maps a time to the second whose marker colour should show. 0.99 is still second 0,
    // 2.0 is exactly the first frame of second 2, a negative time yields the first frame and 10.0,
    // past the 3 s end, the last one.
    void grabsTheFrameOnScreen_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<int>("second");
        QTest::newRow("start") << 0.0 << 0;
        QTest::newRow("inside the second second") << 1.2 << 1;
        QTest::newRow("last frame of a second") << 0.99 << 0;
        QTest::newRow("exactly on a second's first frame") << 2.0 << 2;
        QTest::newRow("before the start") << -1.0 << 0;
        QTest::newRow("past the end") << 10.0 << 2;
    }
    void grabsTheFrameOnScreen()
    {
        QFETCH(double, seconds);
        QFETCH(int, second);
        const QString path = fixture("landscape.mp4", { .size = QSize(160, 96), .seconds = 3.0 });
        QVERIFY(!path.isEmpty());
        FrameGrabber grabber(path);
        QCOMPARE(grabber.displaySize(), QSize(160, 96));
        QCOMPARE(grabber.frameRate(), 30.0);
        QVERIFY(qAbs(grabber.duration() - 3.0) < 0.05);
        // Grabbing at half the display size also checks scaling; the sample points (60, 30) and
        // (3, 3) are in that 80 × 48 picture.
        const QImage image = grabber.grab(seconds, QSize(80, 48));
        QCOMPARE(image.size(), QSize(80, 48));
        QVERIFY(MediaFixtures::near(image.pixelColor(60, 30), MediaFixtures::markerColour(second)));
        QVERIFY(MediaFixtures::near(image.pixelColor(3, 3), Qt::white));
    }

    void grabTurnsRotatedVideosUpright_data()
    {
        QTest::addColumn<int>("rotation");
        QTest::addColumn<QPoint>(
            "corner"); // where the stored top-left corner lands, in a 48 × 80 or 80 × 48 picture
        // The corner sits 3 pixels in from its edges. Rotation 90 puts the stored top-left at the
        // bottom-left of 48 × 80, (3, 80 − 1 − 3) = (3, 76). Rotation 180 puts it at the
        // bottom-right of 80 × 48, (76, 44). Rotation 270 puts it at the top-right of 48 × 80,
        // (44, 3).
        QTest::newRow("90") << 90 << QPoint(3, 76);
        QTest::newRow("180") << 180 << QPoint(76, 44);
        QTest::newRow("270") << 270 << QPoint(44, 3);
    }
    void grabTurnsRotatedVideosUpright()
    {
        QFETCH(int, rotation);
        QFETCH(QPoint, corner);
        const QString path = fixture(QStringLiteral("rotated%1.mov").arg(rotation),
            { .size = QSize(160, 96), .seconds = 1.0, .rotation = rotation });
        QVERIFY(!path.isEmpty());
        FrameGrabber grabber(path);
        // Quarter turns swap width and height, so 90 and 270 report a 96 × 160 display size and
        // are grabbed at 48 × 80.
        const QSize upright = rotation == 180 ? QSize(80, 48) : QSize(48, 80);
        QCOMPARE(grabber.displaySize(), rotation == 180 ? QSize(160, 96) : QSize(96, 160));
        const QImage image = grabber.grab(0.5, upright);
        QCOMPARE(image.size(), upright);
        QVERIFY(MediaFixtures::near(image.pixelColor(corner), Qt::white));
        QVERIFY(MediaFixtures::near(
            image.pixelColor(upright.width() / 2, upright.height() / 2), MediaFixtures::markerColour(0)));
    }

    // placed is where the source lands on the 1080 × 1920 canvas after scaling to full width. 160
    // × 90 becomes 1080 × 607.5, shown as 608 high at top (1920 − 608) / 2 = 656. The rotated 160
    // × 96 displays as 96 × 160 and becomes 1080 × 1800 at top 60. The 96 × 96 square becomes 1080
    // × 1080 at top 420. 90 × 160 fills the canvas.
    void writesFittedClips_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("rotation");
        QTest::addColumn<double>("seconds");
        QTest::addColumn<int>("fps");
        QTest::addColumn<bool>("sound");
        // The count writeClip must return: 45 for the two-second sources, whatever their rate,
        // because of the 45-frame cap, and 30 for the one-second source at 30 fps.
        QTest::addColumn<int>("frames");
        QTest::addColumn<QRect>("placed");
        QTest::addColumn<QPoint>("white"); // a point inside the corner square, on the canvas
        QTest::newRow("landscape with sound") << "land.mp4" << QSize(160, 90) << 0 << 2.0 << 30 << true << 45
                                              << QRect(0, 656, 1080, 608) << QPoint(40, 700);
        QTest::newRow("portrait at 25 fps") << "port.mp4" << QSize(90, 160) << 0 << 2.0 << 25 << false << 45
                                            << QRect(0, 0, 1080, 1920) << QPoint(40, 40);
        QTest::newRow("rotated by its display matrix")
            << "rot.mov" << QSize(160, 96) << 90 << 2.0 << 30 << false << 45 << QRect(0, 60, 1080, 1800)
            << QPoint(40, 1820);
        QTest::newRow("shorter than the clip") << "short.mp4" << QSize(96, 96) << 0 << 1.0 << 30 << true << 30
                                               << QRect(0, 420, 1080, 1080) << QPoint(40, 460);
    }
    void writesFittedClips()
    {
        QFETCH(QString, name);
        QFETCH(QSize, size);
        QFETCH(int, rotation);
        QFETCH(double, seconds);
        QFETCH(int, fps);
        QFETCH(bool, sound);
        QFETCH(int, frames);
        QFETCH(QRect, placed);
        QFETCH(QPoint, white);
        const QString source = fixture(
            name, { .size = size, .seconds = seconds, .fps = fps, .rotation = rotation, .sound = sound });
        QVERIFY(!source.isEmpty());
        const QString clip = m_dir.filePath("FIT_" + name + ".mov");
        // At most 45 frames, highest quality, two threads, with sound only for rows whose fixture
        // has it.
        QCOMPARE(writeClip(source, clip, 45, ClipFormat::Quality::highest, 2, sound), frames);

        const QJsonObject probe = MediaFixtures::probe(clip);
        const QJsonObject video = MediaFixtures::stream(probe, "video");
        QCOMPARE(video.value("codec_name").toString(), QStringLiteral("h264"));
        QCOMPARE(video.value("profile").toString(), QStringLiteral("High"));
        QCOMPARE(video.value("level").toInt(), 40);
        QCOMPARE(video.value("pix_fmt").toString(), QStringLiteral("yuv420p"));
        QCOMPARE(video.value("width").toInt(), 1080);
        QCOMPARE(video.value("height").toInt(), 1920);
        QCOMPARE(video.value("r_frame_rate").toString(), QStringLiteral("30/1"));
        QCOMPARE(video.value("avg_frame_rate").toString(), QStringLiteral("30/1"));
        // The probe gives the packet count as a string, hence toString before toInt; it must equal
        // the frame count.
        QCOMPARE(video.value("nb_read_packets").toString().toInt(), frames);
        QCOMPARE(video.value("has_b_frames").toInt(), 0);
        QVERIFY(!video.value("side_data_list").isArray()); // upright: no display matrix
        QCOMPARE(probe.value("format").toObject().value("format_name").toString(),
            QStringLiteral("mov,mp4,m4a,3gp,3g2,mj2"));

        const QJsonObject audio = MediaFixtures::stream(probe, "audio");
        QCOMPARE(audio.isEmpty(), !sound);
        if (sound) {
            QCOMPARE(audio.value("codec_name").toString(), QStringLiteral("aac"));
            QCOMPARE(audio.value("sample_rate").toString(), QStringLiteral("48000"));
            QCOMPARE(audio.value("channels").toInt(), 2);
            // Audio length must match the pictures within 0.03 s (45 frames → 1.5 s, 30 → 1.0 s);
            // the probed value is printed on failure.
            QVERIFY2(qAbs(audio.value("duration").toString().toDouble() - frames / 30.0) < 0.03,
                qPrintable(audio.value("duration").toString()));
        }

        // Black around the picture, the source's colours inside, the corner square where the
        // rotation put it.
        FrameGrabber grabber(clip);
        // Grabbed at the clip size so the canvas coordinates in the rows apply directly.
        const QImage first = grabber.grab(0.0, ClipFormat::size());
        // Only letterboxed rows have bands to check, 6 pixels outside placed; QRect::bottom is
        // inclusive, so bottom() + 6 is 6 rows below the picture. The portrait row fills the
        // canvas and skips this.
        if (placed.top() > 0) {
            QVERIFY(MediaFixtures::near(first.pixelColor(540, placed.top() - 6), Qt::black, 20));
            QVERIFY(MediaFixtures::near(first.pixelColor(540, placed.bottom() + 6), Qt::black, 20));
        }
        QVERIFY(MediaFixtures::near(first.pixelColor(placed.center()), MediaFixtures::markerColour(0)));
        QVERIFY(MediaFixtures::near(first.pixelColor(white), Qt::white));
        // Only sources longer than a second have a second marker to find at 1.2 s.
        if (seconds > 1.0) {
            const QImage later = grabber.grab(1.2, ClipFormat::size());
            QVERIFY(MediaFixtures::near(later.pixelColor(placed.center()), MediaFixtures::markerColour(1)));
        }
    }

    // Clips made with different quality and thread settings, one from video and one from a still
    // canvas, must still agree on codec parameters so their packets can be copied into one file
    // without re-encoding.
    void clipsJoinByStreamCopy()
    {
        const QString source = fixture("join.mp4", { .size = QSize(128, 72), .seconds = 1.0, .sound = true });
        QVERIFY(!source.isEmpty());
        const QString videoClip = m_dir.filePath("video-clip.mov");
        const QString stillClip = m_dir.filePath("still-clip.mov");
        // The one-second fixture yields 30 frames although 45 are allowed.
        QCOMPARE(writeClip(source, videoClip, 45, ClipFormat::Quality::medium, 4, true), 30);
        writeStillClip(stillClip, 21, ClipFormat::Quality::highest, 1);

        // Clips of either kind, quality or thread count carry the same picture parameters.
        std::vector<InputFile> clips;
        clips.emplace_back(videoClip);
        clips.emplace_back(stillClip);
        const AVCodecParameters* first = clips[0].stream(clips[0].bestStream(AVMEDIA_TYPE_VIDEO))->codecpar;
        const AVCodecParameters* second = clips[1].stream(clips[1].bestStream(AVMEDIA_TYPE_VIDEO))->codecpar;
        QVERIFY(first->extradata_size > 0);
        QVERIFY(OutputFile::canConcatenate(first, second));
        // The fixture was not written by ClipWriter; canConcatenate must refuse to pair its
        // parameters with a clip's.
        InputFile foreign(source);
        QVERIFY(!OutputFile::canConcatenate(
            first, foreign.stream(foreign.bestStream(AVMEDIA_TYPE_VIDEO))->codecpar));

        // How movies are joined from clips: packets laid end to end, each clip shifted by the
        // length of the ones before it.
        const QString joined = m_dir.filePath("joined.mov");
        {
            OutputFile out(joined, ClipFormat::muxer);
            const AVStream* firstStream = clips[0].stream(clips[0].bestStream(AVMEDIA_TYPE_VIDEO));
            // The output stream takes the first clip's parameters and time base; each packet is
            // later written together with the time base of the stream it was read from.
            const int index = out.addStream(firstStream->codecpar, firstStream->time_base);
            out.begin(ClipFormat::muxerOptions());
            AvPacketPtr packet = makePacket();
            double offset = 0.0;
            for (InputFile& clip : clips) {
                const AVStream* stream = clip.stream(clip.bestStream(AVMEDIA_TYPE_VIDEO));
                // Converts the seconds already joined into ticks of this clip's time base, rounded
                // to the nearest tick: 0 for the first clip, 1.0 s worth for the second.
                const int64_t shift = std::llround(offset / av_q2d(stream->time_base));
                int64_t end = 0;
                while (clip.read(packet.get())) {
                    // Other streams, such as the video clip's audio, are released and skipped,
                    // which is why the joined file has no audio stream.
                    if (packet->stream_index != stream->index) {
                        av_packet_unref(packet.get());
                        continue;
                    }
                    // end is taken before shifting, so it is this clip's own length in its time
                    // base, even if the last packet read is not the last one shown.
                    end = std::max(end, packet->pts + packet->duration);
                    packet->pts += shift;
                    packet->dts += shift;
                    out.write(packet.get(), index, stream->time_base);
                }
                // After the 30-frame clip offset is 1.0 s; after the 21-frame still clip it is 1.0
                // + 0.7 = 1.7 s, the duration checked below.
                offset += end * av_q2d(stream->time_base);
            }
            out.finish();
        }
        const QJsonObject probe = MediaFixtures::probe(joined);
        const QJsonObject video = MediaFixtures::stream(probe, "video");
        // 51 = 30 packets from the video clip + 21 from the still clip.
        QCOMPARE(video.value("nb_read_packets").toString().toInt(), 51);
        QVERIFY(qAbs(video.value("duration").toString().toDouble() - 1.7) < 0.01);
        QVERIFY(MediaFixtures::stream(probe, "audio").isEmpty());
        // At 0.5 s the video clip's marker fills the middle of the canvas; at 1.5 s the black
        // still clip is showing.
        QVERIFY(MediaFixtures::near(colourAt(joined, 0.5, QPoint(540, 960)), MediaFixtures::markerColour(0)));
        QVERIFY(MediaFixtures::near(colourAt(joined, 1.5, QPoint(540, 960)), Qt::black, 20));
    }

    // An audio-only file: FittedVideo throws on its first next, FrameGrabber already in its
    // constructor, and InputFile reports no video stream as -1.
    void refusesWhatItCannotRead()
    {
        const QString tone = m_dir.filePath("tone.m4a");
        QVERIFY(MediaFixtures::makeAudio(tone, 0.5));
        QVERIFY_THROWS_EXCEPTION(MediaError, FittedVideo(tone, 1).next(1));
        QVERIFY_THROWS_EXCEPTION(MediaError, FrameGrabber { tone });
        QCOMPARE(InputFile(tone).bestStream(AVMEDIA_TYPE_VIDEO), -1);

        const QString huge = m_dir.filePath("huge.y4m");
        // A y4m header declaring a 9000 × 9000 picture followed by a few bytes of frame data;
        // opening it must be refused with a message naming that size.
        QVERIFY(MediaFixtures::writeFile(
            huge, "YUV4MPEG2 W9000 H9000 F30:1 Ip A1:1 C420jpeg\nFRAME\n\x10\x10\x10"));
        try {
            // Construction alone must throw; reaching QFAIL means the size was accepted.
            FittedVideo video(huge, 1);
            QFAIL("opened a 9000 × 9000 video");
        } catch (const MediaError& error) {
            QVERIFY2(error.description().contains("9000 × 9000"), qPrintable(error.description()));
        }
    }
};

// Runs with a core application only: the tests decode and compare images but show no windows.
QTEST_GUILESS_MAIN(TestVideoClips)
#include "TestVideoClips.moc"
