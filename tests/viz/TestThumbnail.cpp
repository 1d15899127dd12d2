// The first-frame still of a movie: kept within the screen's box without being enlarged, upright
// for a rotated clip, delivered once and later on the main thread (also on failure, after the
// printed line), and dropped when its context has gone.
#include "service/edit/StillCache.h"
#include "support/MediaFixtures.h"
#include "support/StdoutCapture.h"
#include "viz/VIZKit.h"

#include <QGuiApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

namespace {
struct Delivery {
    int calls = 0;
    bool onMainThread = false;
    QImage image;
};

// Asks `stills` for a still and waits until the completion has run.
Delivery generate(StillCache& stills, const QString& path)
{
    auto delivery = std::make_shared<Delivery>();
    bool returned = false;
    bool ranBeforeReturn = false;
    VIZKit::Thumbnail::generate(stills, path, [delivery, &returned, &ranBeforeReturn](const QImage& image) {
        ranBeforeReturn = ranBeforeReturn || !returned;
        ++delivery->calls;
        delivery->onMainThread = QThread::currentThread() == qApp->thread();
        delivery->image = image;
    });
    returned = true;
    (void)QTest::qWaitFor([&] { return delivery->calls > 0; }, 30'000);
    QTest::qWait(20);
    if (ranBeforeReturn)
        delivery->calls = -1;
    return *delivery;
}
} // namespace

class TestThumbnail : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    StillCache m_stills;

private slots:
    void boxFollowsTheScreenScale_data()
    {
        QTest::addColumn<qreal>("scale");
        QTest::addColumn<int>("side");
        QTest::newRow("no screen or scale 1") << 1.0 << 320;
        QTest::newRow("scale 2") << 2.0 << 640;
        QTest::newRow("scale 3") << 3.0 << 960;
    }
    void boxFollowsTheScreenScale()
    {
        QFETCH(qreal, scale);
        QFETCH(int, side);
        QCOMPARE(VIZKit::Thumbnail::boxSide(scale), side);
    }

    void fitsWithoutEnlarging_data()
    {
        QTest::addColumn<QSize>("frame");
        QTest::addColumn<int>("side");
        QTest::addColumn<QSize>("expected");
        QTest::newRow("1080p landscape at scale 2") << QSize(1920, 1080) << 640 << QSize(640, 360);
        QTest::newRow("portrait") << QSize(1080, 1920) << 320 << QSize(180, 320);
        QTest::newRow("smaller than the box") << QSize(320, 240) << 640 << QSize(320, 240);
        QTest::newRow("exactly the box") << QSize(320, 320) << 320 << QSize(320, 320);
    }
    void fitsWithoutEnlarging()
    {
        QFETCH(QSize, frame);
        QFETCH(int, side);
        QFETCH(QSize, expected);
        QCOMPARE(VIZKit::Thumbnail::fittedSize(frame, side), expected);
    }

    void firstFrameOfALandscapeMovie()
    {
        const QString path = m_dir.filePath("wide.mp4");
        QVERIFY(MediaFixtures::makeVideo(path, { .size = QSize(640, 360), .seconds = 2.0 }));
        const Delivery delivery = generate(m_stills, path);
        QCOMPARE(delivery.calls, 1);
        QVERIFY(delivery.onMainThread);
        const int side = VIZKit::Thumbnail::boxSide(VIZKit::Thumbnail::mainScreenScale());
        QCOMPARE(delivery.image.size(), VIZKit::Thumbnail::fittedSize(QSize(640, 360), side));
        QCOMPARE(delivery.image.devicePixelRatio(), 1.0);
        // Second 0 of a fixture is painted in marker colour 0.
        QVERIFY(MediaFixtures::near(
            delivery.image.pixelColor(delivery.image.width() / 2, delivery.image.height() / 2),
            MediaFixtures::markerColour(0)));
    }

    void rotatedClipComesUpright()
    {
        const QString path = m_dir.filePath("portrait.mp4");
        QVERIFY(MediaFixtures::makeVideo(path, { .size = QSize(160, 96), .seconds = 1.0, .rotation = 90 }));
        const Delivery delivery = generate(m_stills, path);
        QCOMPARE(delivery.calls, 1);
        QCOMPARE(delivery.image.size(), QSize(96, 160));
        // Tagged 90: the stored top-left corner is shown at the bottom-left.
        QCOMPARE(MediaFixtures::whiteCorner(delivery.image), 3);
    }

    void failureIsPrintedThenDeliveredLater()
    {
        StdoutCapture capture;
        const Delivery delivery = generate(m_stills, m_dir.filePath("missing.mp4"));
        const QByteArray printed = capture.finish();
        QCOMPARE(delivery.calls, 1); // once, and not inside the call
        QVERIFY(delivery.onMainThread);
        QVERIFY(delivery.image.isNull());
        QVERIFY2(printed.startsWith("Error generating thumbnail: "), printed.constData());
        QCOMPARE(printed.count('\n'), 1);
    }

    void nothingReachesAContextThatHasGone()
    {
        const QString path = m_dir.filePath("gone.mp4");
        QVERIFY(MediaFixtures::makeVideo(path, { .seconds = 1.0 }));
        auto* context = new QObject;
        int calls = 0;
        VIZKit::Thumbnail::generate(m_stills, path, context, [&calls](const QImage&) { ++calls; });
        delete context;
        // A second request without context marks when the first one's work has been delivered.
        const Delivery later = generate(m_stills, path);
        QCOMPARE(later.calls, 1);
        QTest::qWait(50);
        QCOMPARE(calls, 0);
    }
};

QTEST_MAIN(TestThumbnail)
#include "TestThumbnail.moc"
