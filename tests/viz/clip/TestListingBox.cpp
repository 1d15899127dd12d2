// The tile grid: five 90-point columns 8 apart, rows 48 apart inside an 8-point inset, the
// panel 540 wide; cells keyed by position and updated in place; a shorter tile list never leaves
// a cell reading past its end.
#include "viz/clip/ClipVizItemView.h"
#include "viz/clip/ListingBox.h"

#include <QAbstractScrollArea>
#include <QScrollBar>
#include <QTest>

namespace {
QList<ClipVizItem> tiles(int count, ClipVizStatus status = ClipVizStatus::staticV)
{
    QList<ClipVizItem> list;
    for (int i = 0; i < count; ++i)
        list.append({ ClipVizType::video, status, QStringLiteral("clip%1.mp4").arg(i) });
    return list;
}
} // namespace

class TestListingBox : public QObject {
    Q_OBJECT
private slots:
    void heightByRows_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("height");
        QTest::newRow("empty: the inset alone") << 0 << 16;
        QTest::newRow("one tile") << 1 << 56;
        QTest::newRow("a full row") << 5 << 56;
        QTest::newRow("the sixth starts a row") << 6 << 104;
        QTest::newRow("25 tiles, five rows") << 25 << 5 * 40 + 4 * 8 + 16;
    }
    void heightByRows()
    {
        QFETCH(int, count);
        QFETCH(int, height);
        QCOMPARE(ListingBox::columnCount(), 5);
        ListingBox box(tiles(count));
        QCOMPARE(box.sizeHint(), QSize(540, height));
        QCOMPARE(box.tiles().size(), count);
    }

    void cellsFillRowsInOrder()
    {
        ListingBox box(tiles(7));
        box.resize(box.sizeHint());
        box.show();
        const QList<ClipVizItemView*> cells = box.tiles();
        // The 498-point block is centred in the panel.
        const int left = (540 - 498) / 2 + 8;
        for (int i = 0; i < 7; ++i) {
            const QPoint at = cells[i]->mapTo(&box, QPoint(0, 0));
            QCOMPARE(at, QPoint(left + (i % 5) * 98, 8 + (i / 5) * 48));
            QCOMPARE(cells[i]->fileName(), QStringLiteral("clip%1.mp4").arg(i));
        }
    }

    void updatesInPlaceAndNeverReadsPastTheEnd()
    {
        ListingBox box(tiles(6));
        box.show();
        const QList<ClipVizItemView*> before = box.tiles();

        // A state reported for one file redraws that cell only, in place.
        QList<ClipVizItem> next = tiles(6);
        next[2].status = ClipVizStatus::loading;
        box.setItems(next);
        QCOMPARE(box.tiles(), before);
        QVERIFY(box.tiles()[2]->isFading());
        QVERIFY(!box.tiles()[1]->isFading());

        // A reordered list: each position shows the new tile at that position.
        std::reverse(next.begin(), next.end());
        box.setItems(next);
        QCOMPARE(box.tiles()[0]->fileName(), QStringLiteral("clip5.mp4"));

        // A shorter list (a newer addition's states): the extra cells go, nothing reads beyond.
        box.setItems(tiles(2, ClipVizStatus::done));
        QCOMPARE(box.tiles().size(), 2);
        QCOMPARE(box.sizeHint().height(), 56);
        QVERIFY(!box.grab().isNull());
        box.setItems({});
        QVERIFY(box.tiles().isEmpty());
        QCOMPARE(box.sizeHint().height(), 16);
    }

    void scrollsInsideWhenGivenLessHeight()
    {
        ListingBox box(tiles(25));
        box.setFixedHeight(104);
        box.show();
        const QImage top = box.grab().toImage();
        QVERIFY(!top.isNull());
        // The rows beyond the given height are reached by scrolling, never sideways.
        auto* area = box.findChild<QAbstractScrollArea*>();
        QVERIFY(area);
        QVERIFY(area->verticalScrollBar()->maximum() > 0);
        QCOMPARE(area->horizontalScrollBar()->maximum(), 0);
    }
};

QTEST_MAIN(TestListingBox)
#include "TestListingBox.moc"
