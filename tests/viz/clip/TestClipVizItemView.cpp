// The media tile: 90 × 40 with rounded corners whatever it shows; the badge chosen by the state
// (style and colours) with the kind's letter; a changed state cross-fades, the same state again
// changes nothing.
#include "draw/Theme.h"
#include "support/AnimationSteps.h"
#include "viz/clip/ClipVizItemView.h"

#include <QTest>

namespace {
const QColor DISC = QColor::fromRgbF(0.1f, 0.2f, 0.4f);

bool near(const QColor& a, const QColor& b, int tolerance = 24)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}

// The tile drawn alone on a transparent canvas.
QImage draw(ClipVizItemView& tile)
{
    QImage image(tile.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    tile.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

int countNear(const QImage& image, const QRect& area, const QColor& colour, int tolerance = 24)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x)
            count += image.pixelColor(x, y).alpha() > 200 && near(image.pixelColor(x, y), colour, tolerance);
    }
    return count;
}

const QRect BADGE_AREA(0, 0, 28, 28);
} // namespace

class TestClipVizItemView : public QObject {
    Q_OBJECT
private slots:
    void badgeByState_data()
    {
        QTest::addColumn<ClipVizType>("type");
        QTest::addColumn<ClipVizStatus>("status");
        QTest::addColumn<bool>("disc");
        QTest::addColumn<bool>("check");
        QTest::newRow("video waiting") << ClipVizType::video << ClipVizStatus::staticV << true << false;
        QTest::newRow("image waiting") << ClipVizType::image << ClipVizStatus::staticI << true << false;
        QTest::newRow("video in the image style")
            << ClipVizType::video << ClipVizStatus::staticI << true << false;
        QTest::newRow("loading") << ClipVizType::video << ClipVizStatus::loading << false << false;
        QTest::newRow("done") << ClipVizType::image << ClipVizStatus::done << false << true;
    }
    void badgeByState()
    {
        QFETCH(ClipVizType, type);
        QFETCH(ClipVizStatus, status);
        QFETCH(bool, disc);
        QFETCH(bool, check);
        ClipVizItemView tile({ type, status, QStringLiteral("clip.mp4") });
        QCOMPARE(tile.size(), QSize(90, 40));
        const QImage image = draw(tile);
        QCOMPARE(countNear(image, BADGE_AREA, DISC) > 60, disc);
        QCOMPARE(countNear(image, BADGE_AREA, Theme::green()) > 60, check);
        // Rounded corners: the very corner pixels stay empty.
        for (const QPoint corner : { QPoint(0, 0), QPoint(89, 0), QPoint(0, 39), QPoint(89, 39) })
            QVERIFY(image.pixelColor(corner).alpha() < 128);
    }

    void letterComesFromTheKind()
    {
        // The same state draws a different letter for the other kind; the disc stays.
        ClipVizItemView video({ ClipVizType::video, ClipVizStatus::staticV, {} });
        ClipVizItemView image({ ClipVizType::image, ClipVizStatus::staticV, {} });
        const QImage a = draw(video);
        const QImage b = draw(image);
        QVERIFY(a.copy(BADGE_AREA) != b.copy(BADGE_AREA));
        QVERIFY(countNear(b, BADGE_AREA, DISC) > 60);
        QCOMPARE(indicator(ClipVizType::video), QStringLiteral("v"));
        QCOMPARE(indicator(ClipVizType::image), QStringLiteral("I"));
    }

    void stateChangeCrossFades()
    {
        ClipVizItemView tile({ ClipVizType::video, ClipVizStatus::loading, QStringLiteral("a.mov") });
        tile.show();
        tile.setItem({ ClipVizType::video, ClipVizStatus::loading, QStringLiteral("a.mov") });
        QVERIFY(!tile.isFading()); // the same state again starts nothing

        tile.setItem({ ClipVizType::video, ClipVizStatus::done, QStringLiteral("a.mov") });
        QVERIFY(tile.isFading());
        QCOMPARE(tile.fade().duration(), 350);
        AnimationSteps::stepTo(tile.fade(), 0.5);
        // Half-way both badges show, the check mark only partly.
        const int halfway = countNear(draw(tile), BADGE_AREA, Theme::green());
        AnimationSteps::stepTo(tile.fade(), 1.0);
        QVERIFY(!tile.isFading());
        const int full = countNear(draw(tile), BADGE_AREA, Theme::green());
        QVERIFY(full > 60);
        QVERIFY2(halfway < full, qPrintable(QStringLiteral("%1 vs %2").arg(halfway).arg(full)));
        QCOMPARE(tile.status(), ClipVizStatus::done);
    }

    void nameStripAcrossTheBottom()
    {
        for (const QString& name :
            { QString(), QStringLiteral("a-very-long-file-name-that-cannot-fit-in-the-strip.mp4") }) {
            ClipVizItemView tile({ ClipVizType::image, ClipVizStatus::staticI, name });
            const QImage image = draw(tile);
            // The strip is black at 60 % over the grey, whether or not there is text (beside it:
            // the text keeps 4 points from the edges).
            const QColor strip = image.pixelColor(2, 33);
            QVERIFY(strip.alpha() > 128);
            QVERIFY2(strip.lightness() < 110, qPrintable(strip.name(QColor::HexArgb)));
            QCOMPARE(tile.fileName(), name);
        }
    }

    // A right-to-left override in a name would make "evil<RLO>gpj.mp4" read "evil4pm.jpg": the
    // tile shows the override as an escape, exactly as if the name held that text.
    void bidiControlsInANameShowAsEscapes()
    {
        ClipVizItemView spoofing(
            { ClipVizType::video, ClipVizStatus::staticV, QStringLiteral("evil\u202Egpj.mp4") });
        ClipVizItemView escaped(
            { ClipVizType::video, ClipVizStatus::staticV, QStringLiteral("evil\\u202egpj.mp4") });
        QCOMPARE(draw(spoofing), draw(escaped));
        QCOMPARE(spoofing.fileName(), QStringLiteral("evil\u202Egpj.mp4"));
    }
};

QTEST_MAIN(TestClipVizItemView)
#include "TestClipVizItemView.moc"
