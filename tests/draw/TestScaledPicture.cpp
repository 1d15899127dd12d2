// A picture drawn at the size it is shown: scaled once for its area and density, drawn pixel for
// pixel after that, scaled again only when the source, the area or the density changes; fitting
// keeps all of it centred, filling cuts what overflows.
#include "draw/ScaledPicture.h"

#include <QPainter>
#include <QTest>

namespace {
// A source whose left half is red and right half blue.
QImage halves(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::red);
    QPainter painter(&image);
    painter.fillRect(QRect(size.width() / 2, 0, size.width() - size.width() / 2, size.height()), Qt::blue);
    return image;
}

QImage paint(ScaledPicture& picture, QSize canvas, const QRectF& area, qreal ratio = 1.0)
{
    QImage image(canvas * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::white);
    QPainter painter(&image);
    picture.draw(painter, area, ratio);
    return image;
}
} // namespace

class TestScaledPicture : public QObject {
    Q_OBJECT
private slots:
    void scaledOnceUntilSomethingChanges()
    {
        ScaledPicture picture;
        picture.setSource(halves(QSize(400, 200)));
        for (int i = 0; i < 5; ++i)
            paint(picture, QSize(100, 100), QRectF(0, 0, 100, 100));
        QCOMPARE(picture.scaleCount(), 1);
        paint(picture, QSize(100, 100), QRectF(10, 10, 100, 100)); // moved, same size
        QCOMPARE(picture.scaleCount(), 1);
        paint(picture, QSize(100, 100), QRectF(0, 0, 80, 100));
        QCOMPARE(picture.scaleCount(), 2);
        paint(picture, QSize(100, 100), QRectF(0, 0, 80, 100), 2.0);
        QCOMPARE(picture.scaleCount(), 3);
        picture.setSource(halves(QSize(300, 300)));
        paint(picture, QSize(100, 100), QRectF(0, 0, 80, 100), 2.0);
        QCOMPARE(picture.scaleCount(), 4);
        // Nothing to draw, nothing scaled.
        ScaledPicture empty;
        paint(empty, QSize(10, 10), QRectF(0, 0, 10, 10));
        QCOMPARE(empty.scaleCount(), 0);
    }

    void fitAndFill_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<qreal>("ratio");
        QTest::addColumn<QPoint>("white"); // a point outside the picture, or (-1, -1)
        QTest::addColumn<QPoint>("red");
        QTest::addColumn<QPoint>("blue");
        // 400 × 200 into 100 × 100: fit is 100 × 50 centred (rows 25 to 74); fill is 200 × 100
        // with its middle half kept, red on the left, blue on the right.
        QTest::newRow("fit") << int(Qt::KeepAspectRatio) << 1.0 << QPoint(50, 10) << QPoint(10, 50)
                             << QPoint(90, 50);
        QTest::newRow("fit, 2 pixels a point")
            << int(Qt::KeepAspectRatio) << 2.0 << QPoint(100, 20) << QPoint(20, 100) << QPoint(180, 100);
        QTest::newRow("fill") << int(Qt::KeepAspectRatioByExpanding) << 1.0 << QPoint(-1, -1) << QPoint(10, 2)
                              << QPoint(90, 97);
    }

    void fitAndFill()
    {
        QFETCH(int, mode);
        QFETCH(qreal, ratio);
        QFETCH(QPoint, white);
        QFETCH(QPoint, red);
        QFETCH(QPoint, blue);
        ScaledPicture picture(static_cast<Qt::AspectRatioMode>(mode));
        picture.setSource(halves(QSize(400, 200)));
        const QImage shown = paint(picture, QSize(100, 100), QRectF(0, 0, 100, 100), ratio);
        if (white.x() >= 0)
            QCOMPARE(shown.pixelColor(white), QColor(Qt::white));
        else
            QCOMPARE(shown.pixelColor(QPoint(50, 0)) == QColor(Qt::white), false);
        QCOMPARE(shown.pixelColor(red), QColor(Qt::red));
        QCOMPARE(shown.pixelColor(blue), QColor(Qt::blue));
    }
};

QTEST_MAIN(TestScaledPicture)
#include "TestScaledPicture.moc"
