// Clips in HDR (PQ, HLG) or BT.2020 colours come out in BT.709 SDR wherever a picture is read: the
// grabber (stills, sample frames) and the fitting. Each is made from colour bars in SDR and must
// come out near them with their white kept; 10-bit clips in BT.709 or without tags come out as the
// bars are. A PQ ramp keeps rising past reference white, up to the content's peak.
#include "media/budget/MemoryCost.h"
#include "media/fit/FittedVideo.h"
#include "media/read/FrameGrabber.h"
#include "support/MediaFixtures.h"

#include <QTemporaryDir>
#include <QTest>
#include <cmath>

namespace {
const QSize barsSize(1280, 720);
const QSize shownSize(640, 360);
// The middle of smptehdbars' 100 % white patch, in the shown picture.
const QPoint whitePatch(253, 315);

// The mean absolute difference of two pictures of the same size and format, as a share of 255.
double meanDifference(const QImage& a, const QImage& b)
{
    const QImage first = a.convertToFormat(QImage::Format_RGB888);
    const QImage second = b.convertToFormat(QImage::Format_RGB888);
    double sum = 0.0;
    for (int y = 0; y < first.height(); ++y) {
        const uchar* one = first.constScanLine(y);
        const uchar* other = second.constScanLine(y);
        for (int x = 0; x < first.width() * 3; ++x)
            sum += std::abs(one[x] - other[x]);
    }
    return sum / (255.0 * first.width() * first.height() * 3);
}

// The first clip frame the fitting makes of `path` on a canvas of the shown size: its three planes.
struct Canvas {
    QByteArray planes[3];
    int lumaAt(QPoint point) const
    {
        return static_cast<uchar>(planes[0].at(point.y() * shownSize.width() + point.x()));
    }
};
Canvas fitted(const QString& path)
{
    FittedVideo video(path, 1, shownSize);
    const AVFrame* frame = video.next(1);
    if (!frame)
        return {};
    Canvas canvas;
    for (int plane = 0; plane < 3; ++plane) {
        const int shift = plane == 0 ? 0 : 1;
        for (int row = 0; row < shownSize.height() >> shift; ++row) {
            canvas.planes[plane].append(
                reinterpret_cast<const char*>(frame->data[plane] + row * frame->linesize[plane]),
                shownSize.width() >> shift);
        }
    }
    return canvas;
}

double meanDifference(const Canvas& a, const Canvas& b)
{
    double sum = 0.0;
    qsizetype count = 0;
    for (int plane = 0; plane < 3; ++plane) {
        for (qsizetype i = 0; i < a.planes[plane].size(); ++i)
            sum += std::abs(static_cast<uchar>(a.planes[plane][i]) - static_cast<uchar>(b.planes[plane][i]));
        count += a.planes[plane].size();
    }
    return sum / (255.0 * count);
}

// The greys of a grabbed row of a ramp, left to right.
QList<int> rampRow(const QString& path, QSize size)
{
    const QImage row = FrameGrabber(path).grab(0.0, size);
    QList<int> greys;
    for (int x = 0; x < size.width(); ++x)
        greys << row.pixelColor(x, size.height() / 2).green();
    return greys;
}
} // namespace

class TestClipColours : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    QString m_bars;
    QImage m_barsStill;
    Canvas m_barsClip;

private slots:
    void initTestCase()
    {
        m_bars = m_dir.filePath("bars.mp4");
        QVERIFY(MediaFixtures::makeColourBars(m_bars, barsSize, 6));
        m_barsStill = FrameGrabber(m_bars).grab(0.0, shownSize);
        m_barsClip = fitted(m_bars);
        QVERIFY(!m_barsClip.planes[0].isEmpty());
    }

    void comeOutAsTheSdrPicture_data()
    {
        QTest::addColumn<MediaFixtures::Colours>("colours");
        QTest::newRow("PQ, white at 203 nits") << MediaFixtures::Colours::pq;
        QTest::newRow("HLG, white at 75 % signal") << MediaFixtures::Colours::hlg;
        QTest::newRow("SDR in BT.2020") << MediaFixtures::Colours::bt2020;
        QTest::newRow("BT.709, 10-bit") << MediaFixtures::Colours::bt709;
        QTest::newRow("untagged, 10-bit") << MediaFixtures::Colours::untagged;
    }
    void comeOutAsTheSdrPicture()
    {
        QFETCH(MediaFixtures::Colours, colours);
        const QString path = m_dir.filePath(QStringLiteral("%1.mp4").arg(QTest::currentDataTag()));
        QVERIFY(MediaFixtures::remakeInColours(path, m_bars, colours, 6));
        // The memory the work takes counts the conversion, told by the headers, just when it runs.
        const bool converted = colours == MediaFixtures::Colours::pq || colours == MediaFixtures::Colours::hlg
            || colours == MediaFixtures::Colours::bt2020;
        QCOMPARE(MemoryCost::videoAt(path).mapsColours, converted);

        const QImage still = FrameGrabber(path).grab(0.0, shownSize);
        const double stillDifference = meanDifference(still, m_barsStill);
        QVERIFY2(stillDifference < 0.03,
            qPrintable(QStringLiteral("still off by %1 %").arg(stillDifference * 100)));
        const QColor white = still.pixelColor(whitePatch);
        QVERIFY2(std::min({ white.red(), white.green(), white.blue() }) >= 230, qPrintable(white.name()));

        const Canvas clip = fitted(path);
        QVERIFY(!clip.planes[0].isEmpty());
        const double clipDifference = meanDifference(clip, m_barsClip);
        QVERIFY2(
            clipDifference < 0.03, qPrintable(QStringLiteral("clip off by %1 %").arg(clipDifference * 100)));
        // White's luma of 230 in RGB.
        QVERIFY2(clip.lumaAt(whitePatch) >= 214, qPrintable(QString::number(clip.lumaAt(whitePatch))));
    }

    // The highlights are rolled off, not clipped: brighter light stays brighter up to the peak the
    // content tells (1,000 nits where it tells none).
    void pqRampRisesUpToThePeak_data()
    {
        QTest::addColumn<double>("topNits");
        QTest::addColumn<int>("contentLight");
        QTest::addColumn<QList<double>>("passing");
        QTest::newRow("to 1,000 nits, no light level") << 1000.0 << 0 << QList<double> { 203.0 };
        QTest::newRow("to 4,000 nits, light level 4,000")
            << 4000.0 << 4000 << QList<double> { 203.0, 1000.0 };
    }
    void pqRampRisesUpToThePeak()
    {
        QFETCH(double, topNits);
        QFETCH(int, contentLight);
        QFETCH(QList<double>, passing);
        const QString path = m_dir.filePath(QStringLiteral("ramp%1.mp4").arg(topNits));
        const QSize size(512, 64);
        QVERIFY(MediaFixtures::makePqRamp(path, size, topNits, contentLight));
        const QList<int> greys = rampRow(path, size);
        for (int x = 1; x < greys.size(); ++x)
            QVERIFY2(greys[x] >= greys[x - 1] - 1, qPrintable(QStringLiteral("falls at %1").arg(x)));
        const auto at = [&](double nits) {
            const double share = MediaFixtures::pqSignal(nits) / MediaFixtures::pqSignal(topNits);
            return greys[static_cast<int>(std::lround(share * (size.width() - 1)))];
        };
        for (const double nits : passing) {
            QVERIFY2(greys.last() > at(nits),
                qPrintable(QStringLiteral("%1 at %2 nits, %3 at the top")
                               .arg(at(nits))
                               .arg(nits)
                               .arg(greys.last())));
        }
        // Reference white is near SDR white, with room above it.
        QVERIFY2(at(203.0) >= 230 && greys.last() >= at(203.0) + 5, qPrintable(QString::number(at(203.0))));
    }
};

QTEST_GUILESS_MAIN(TestClipColours)
#include "TestClipColours.moc"
