// Clips in the containers cameras write (MPEG transport streams from camcorders and dashcams,
// 3GP from phones) are read like the same streams in MP4: the frame on screen at each time is
// grabbed exactly, wherever the stream's timestamps start and wherever its key frames are, and
// fitting shows every frame in its place, with the sound.
#include "media/fit/ClipAudio.h"
#include "media/fit/FittedVideo.h"
#include "media/read/FrameGrabber.h"
#include "media/write/ClipFormat.h"
#include "support/MediaFixtures.h"

#include <QTemporaryDir>
#include <QTest>
#include <cmath>

namespace {
// The frame number a picture of a countFrames fixture shows: luma 16 + 7n, as an RGB grey of
// (luma - 16) × 255 / 219 once grabbed.
int grabbedFrame(const QImage& image)
{
    const int grey = image.pixelColor(image.width() / 2, image.height() / 2).green();
    return static_cast<int>(std::lround(grey * 219.0 / 255.0 / 7.0));
}

int fittedFrame(const AVFrame* canvas)
{
    const int luma = canvas->data[0][canvas->height / 2 * canvas->linesize[0] + canvas->width / 2];
    return static_cast<int>(std::lround((luma - 16) / 7.0));
}
} // namespace

class TestCameraContainers : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    // One second at 30 fps, a key frame every half second and B-frames between (as cameras
    // record): the times asked for lie inside the groups of pictures (the first at 0.12 s, where
    // sampling takes a clip of up to 5 s; one on the last frame before a key frame), and the start,
    // where the stills on screen are taken. MP4 is the reference.
    void grabbedAndFittedFrameByFrame_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("sound");
        QTest::addColumn<QStringList>("options");
        const QStringList fromZero { "-muxdelay", "0", "-muxpreload", "0" };
        QTest::newRow("H.264 in MPEG-TS, from 1.4 s") << "dashcam.ts" << false << QStringList();
        QTest::newRow("H.264 in MPEG-TS, from 0") << "zero.ts" << false << fromZero;
        QTest::newRow("AVCHD-like: H.264 and AC-3 from 10 s")
            << "00001.MTS" << true
            << QStringList { "-c:a", "ac3", "-mpegts_copyts", "1", "-output_ts_offset", "10" };
        QTest::newRow("HEVC in MPEG-TS")
            << "hevc.m2ts" << false << QStringList { "-c:v", "libx265", "-x265-params", "log-level=error" };
        QTest::newRow("MPEG-2 in MPEG-TS")
            << "mpeg2.ts" << false << QStringList { "-c:v", "mpeg2video", "-bf", "2", "-q:v", "2" };
        QTest::newRow("H.264 and AAC in 3GP") << "phone.3gp" << true << QStringList();
        QTest::newRow("H.264 in MP4") << "clip.mp4" << false << QStringList();
    }
    void grabbedAndFittedFrameByFrame()
    {
        QFETCH(QString, name);
        QFETCH(bool, sound);
        QFETCH(QStringList, options);
        const QString path = m_dir.filePath(name);
        QVERIFY(MediaFixtures::makeVideo(path,
            { .size = QSize(64, 48),
                .seconds = 1.0,
                .sound = sound,
                .keyInterval = 15,
                .bFrames = 3,
                .countFrames = true,
                .outputOptions = options }));

        FrameGrabber grabber(path);
        QVERIFY(std::abs(grabber.duration() - 1.0) < 0.1);
        for (const double seconds : { 0.12, 0.36, 0.49, 0.62, 0.95, 0.0 }) {
            const int frame = grabbedFrame(grabber.grab(seconds, QSize(32, 24)));
            QVERIFY2(frame == static_cast<int>(seconds * 30),
                qPrintable(QStringLiteral("at %1 s: frame %2").arg(seconds).arg(frame)));
        }

        FittedVideo fitted(path, 2);
        for (int index = 0; index < 30; ++index) {
            const AVFrame* canvas = fitted.next(45);
            QVERIFY2(canvas, qPrintable(QStringLiteral("clip frame %1 missing").arg(index)));
            QCOMPARE(fittedFrame(canvas), index);
        }
        if (sound) {
            // Most of the second of sound (the codecs' padding aside).
            const int64_t wanted = ClipFormat::sampleRate * 9 / 10;
            ClipAudio audio(path);
            int64_t samples = 0;
            while (const AVFrame* frame = audio.next(1024, wanted))
                samples += frame->nb_samples;
            QCOMPARE(samples, wanted);
        }
    }
};

QTEST_GUILESS_MAIN(TestCameraContainers)
#include "TestCameraContainers.moc"
