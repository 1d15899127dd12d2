// The frame grabber finds the exact frame on screen while decoding only what that frame needs,
// in streams with B-frames (some of which nothing refers to), with and without decoder threads;
// and reads a video's facts without decoding from containers that tell them.
#include "media/av/AvPtr.h"
#include "media/av/MediaError.h"
#include "media/read/FrameGrabber.h"
#include "media/read/InputFile.h"
#include "media/read/StreamDecoder.h"
#include "support/MediaFixtures.h"

#include <QTemporaryDir>
#include <QTest>
#include <cmath>

namespace {
// The frame number a grabbed picture of a countFrames fixture shows (luma 16 + 7n, shown as an
// RGB grey of (luma - 16) × 255 / 219).
int shownFrame(const QImage& image)
{
    const int grey = image.pixelColor(image.width() / 2, image.height() / 2).green();
    return static_cast<int>(std::lround(grey * 219.0 / 255.0 / 7.0));
}
} // namespace

class TestFrameGrabber : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    QString m_counter;
    QString m_keys;

private slots:
    void initTestCase()
    {
        m_counter = m_dir.filePath("counter.mp4");
        QVERIFY(MediaFixtures::makeVideo(m_counter,
            { .size = QSize(64, 48), .seconds = 1.0, .keyInterval = 30, .bFrames = 3, .countFrames = true }));
        m_keys = m_dir.filePath("keys.flv");
        QVERIFY(MediaFixtures::makeVideo(m_keys,
            { .size = QSize(64, 48), .seconds = 1.0, .keyInterval = 15, .bFrames = 3, .countFrames = true }));
    }

    void grabsTheExactFrame_data()
    {
        QTest::addColumn<int>("threads");
        QTest::addColumn<double>("seconds");
        QTest::addColumn<int>("frame");
        for (const int threads : { 1, 4 }) {
            const auto row = [&](const char* name, double seconds, int frame) {
                QTest::addRow("%s, %d thread(s)", name, threads) << threads << seconds << frame;
            };
            row("key frame", 0.0, 0);
            row("B-frame nothing refers to", 1.2 / 30, 1);
            row("referenced B-frame", 2.5 / 30, 2);
            row("exactly at a B-frame's start", 3.0 / 30, 3);
            row("P-frame", 4.9 / 30, 4);
            row("inside the stream", 17.5 / 30, 17);
            row("last frame", 29.5 / 30, 29);
            row("past the end", 5.0, 29);
            row("before the start", -1.0, 0);
        }
    }
    void grabsTheExactFrame()
    {
        QFETCH(int, threads);
        QFETCH(double, seconds);
        FrameGrabber grabber(m_counter, threads);
        QTEST(shownFrame(grabber.grab(seconds, QSize(32, 24))), "frame");
        // The same grabber serves the next request as well.
        QCOMPARE(shownFrame(grabber.grab(10.2 / 30, QSize(32, 24))), 10);
    }

    // FLV lists its key frames by their decoding time, and with B-frames each is on screen a
    // little later: a time just before a key frame's lands on it, and the reading steps back.
    // (m_keys: a key frame every half second, B-frames between.) A step back to before the first
    // key frame, which the demuxer refuses, starts from the stream's start instead: every frame
    // is grabbed.
    void aRefusedStepBackStartsFromTheStreamsStart()
    {
        FrameGrabber grabber(m_keys);
        for (int frame = 0; frame < 30; ++frame) {
            const double seconds = (frame + 0.5) / 30;
            try {
                QCOMPARE(shownFrame(grabber.grab(seconds, QSize(32, 24))), frame);
            } catch (const MediaError& error) {
                QFAIL(qPrintable(QStringLiteral("at %1 s: %2").arg(seconds).arg(error.text())));
            }
        }
    }

    // After a step back the decoding starts at the last key frame on screen at or before the time
    // (15, at 0.5 s), not at the first one after where the step landed (0): no group of pictures
    // is decoded for nothing.
    void aStepBackStartsAtTheLastKeyFrameBeforeTheTime()
    {
        StreamDecoder decoder(m_keys, AVMEDIA_TYPE_VIDEO, 1);
        decoder.seek(29.5 / 30);
        const AvFramePtr first = makeFrame();
        QVERIFY(decoder.read(first.get()));
        QCOMPARE(std::lround(decoder.seconds(first.get()) * 30), 15L);
    }

    // Headers that tell the sizes spare the decoding; streams whose sizes only decoding tells
    // are read fully.
    void quickOpeningKnowsTheSameFacts_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("mp4") << "clip.mp4";
        QTest::newRow("transport stream") << "clip.ts";
        QTest::newRow("raw H.264") << "clip.h264";
    }
    void quickOpeningKnowsTheSameFacts()
    {
        QFETCH(QString, name);
        const QString path = m_dir.filePath(name);
        QVERIFY(MediaFixtures::makeVideo(path, { .size = QSize(64, 48), .seconds = 1.0 }));
        InputFile full(path);
        InputFile quick(path, InputFile::Probe::quick);
        const AVStream* fullVideo = full.stream(full.bestStream(AVMEDIA_TYPE_VIDEO));
        const AVStream* quickVideo = quick.stream(quick.bestStream(AVMEDIA_TYPE_VIDEO));
        QCOMPARE(quickVideo->codecpar->width, 64);
        QCOMPARE(quickVideo->codecpar->height, 48);
        QCOMPARE(quickVideo->avg_frame_rate.num, fullVideo->avg_frame_rate.num);
        QCOMPARE(quickVideo->avg_frame_rate.den, fullVideo->avg_frame_rate.den);
        QCOMPARE(quick.startSeconds(), full.startSeconds());
        // A raw stream's length is counted from its frames, whichever way it was opened.
        QCOMPARE(quick.durationSeconds(), full.durationSeconds());
        FrameGrabber grabber(path);
        QVERIFY(MediaFixtures::near(
            grabber.grab(0.5, QSize(32, 24)).pixelColor(20, 16), MediaFixtures::markerColour(0)));
    }
};

QTEST_GUILESS_MAIN(TestFrameGrabber)
#include "TestFrameGrabber.moc"
