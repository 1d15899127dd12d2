/*
 * Checks that FitGeometry::fitRect scales a picture to fit a 1080 × 1920 frame, keeping its
 * aspect, and centres it on whole even pixels; each data row pairs a size with its expected place.
 */
#include "media/fit/FitGeometry.h"

#include <QTest>

class TestFitGeometry : public QObject {
    Q_OBJECT
private slots:
    void fitRect_data()
    {
        QTest::addColumn<QSizeF>("picture");
        QTest::addColumn<QRect>("placed");
        // Photos on the 1080 × 1920 frame.
        QTest::newRow("4000x3000") << QSizeF(4000, 3000) << QRect(0, 555, 1080, 810);
        QTest::newRow("3000x4000") << QSizeF(3000, 4000) << QRect(0, 240, 1080, 1440);
        QTest::newRow("1920x1080 height 607.5 rounds up") << QSizeF(1920, 1080) << QRect(0, 656, 1080, 608);
        QTest::newRow("1000x3000") << QSizeF(1000, 3000) << QRect(220, 0, 640, 1920);
        // Height limits: scale 1920 / 1280 = 1.5 gives width 945, made 946 by rounding half up; x
        // = (1080 − 946) / 2 = 67.
        QTest::newRow("630x1280 half width 472.5 rounds up") << QSizeF(630, 1280) << QRect(67, 0, 946, 1920);
        QTest::newRow("1600x600") << QSizeF(1600, 600) << QRect(0, 757, 1080, 406);
        QTest::newRow("equal aspect covers the frame") << QSizeF(1080, 1920) << QRect(0, 0, 1080, 1920);
        // Videos (upright sizes): the scale-to-fit of the exact geometry, on whole even pixels.
        QTest::newRow("3840x2160") << QSizeF(3840, 2160) << QRect(0, 656, 1080, 608);
        QTest::newRow("quarter-turned 1920x1080") << QSizeF(1080, 1920) << QRect(0, 0, 1080, 1920);
        QTest::newRow("720x1280 enlarged") << QSizeF(720, 1280) << QRect(0, 0, 1080, 1920);
        QTest::newRow("1080x1080") << QSizeF(1080, 1080) << QRect(0, 420, 1080, 1080);
        // Degenerate pictures still get a drawable place.
        QTest::newRow("one pixel wide") << QSizeF(1, 100000) << QRect(539, 0, 2, 1920);
        // A zero size is expected as a frame-wide square, centred at y = 420.
        QTest::newRow("empty") << QSizeF(0, 0) << QRect(0, 420, 1080, 1080);
    }
    void fitRect()
    {
        QFETCH(QSizeF, picture);
        QTEST(FitGeometry::fitRect(picture, QSize(1080, 1920)), "placed");
    }
};

QTEST_GUILESS_MAIN(TestFitGeometry)
#include "TestFitGeometry.moc"
