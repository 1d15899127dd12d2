// The still cache: a still is decoded once for its path and box and then held, up to a byte limit
// with the least recently used going first; asks for a still being decoded share that decode; a
// still whose receivers are all gone before its decode starts is not decoded; a failure is
// decoded once while its file is unchanged.
#include "service/edit/StillCache.h"
#include "support/MediaFixtures.h"
#include "support/TaskRunner.h"

#include <QDateTime>
#include <QFile>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

namespace {
struct Delivered {
    int calls = 0;
    StillCache::Still still;
};

// Asks `cache` for a still and waits for it.
Delivered fetch(StillCache& cache, const QString& path, QSize box)
{
    Delivered delivered;
    cache.request(path, box, nullptr, [&delivered](const StillCache::Still& still) {
        ++delivered.calls;
        delivered.still = still;
    });
    if (!QTest::qWaitFor([&delivered] { return delivered.calls > 0; }, 30'000))
        qWarning("no still arrived");
    return delivered;
}
} // namespace

class TestStillCache : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(MediaFixtures::makeVideo(movie(), { .size = QSize(320, 180), .seconds = 1.0 }));
        QVERIFY(MediaFixtures::makePhoto(photo(), QSize(300, 400)));
    }

    void decodedOnceThenHeld()
    {
        StillCache cache;
        // Two asks at once share one decode; neither is answered within the ask.
        Delivered first;
        Delivered second;
        for (Delivered* each : { &first, &second }) {
            cache.request(movie(), QSize(64, 64), nullptr, [each](const StillCache::Still& still) {
                ++each->calls;
                each->still = still;
            });
        }
        QCOMPARE(first.calls + second.calls, 0);
        QTRY_VERIFY(first.calls == 1 && second.calls == 1);
        QCOMPARE(cache.decodeCount(), 1);
        QCOMPARE(first.still.image.size(), QSize(64, 36));
        QCOMPARE(first.still.image, second.still.image);

        // Held: found at once, and a later ask decodes nothing.
        QCOMPARE(cache.find(movie(), QSize(64, 64)).size(), QSize(64, 36));
        QCOMPARE(fetch(cache, movie(), QSize(64, 64)).still.image.size(), QSize(64, 36));
        QCOMPARE(cache.decodeCount(), 1);

        // Another box is another still; a photo bounded in width only keeps its proportions.
        QCOMPARE(fetch(cache, movie(), QSize(128, 128)).still.image.size(), QSize(128, 72));
        QCOMPARE(fetch(cache, photo(), QSize(150, 0)).still.image.size(), QSize(150, 200));
        QCOMPARE(cache.decodeCount(), 3);
        QCOMPARE(cache.heldCount(), 3);
    }

    void leastRecentlyUsedGoesFirst()
    {
        const QString second = m_dir.filePath("second.mp4");
        const QString third = m_dir.filePath("third.mp4");
        QVERIFY(QFile::copy(movie(), second) && QFile::copy(movie(), third));
        // Room for two of these stills, not three.
        StillCache probe;
        const qint64 still = fetch(probe, movie(), QSize(64, 64)).still.image.sizeInBytes();
        QVERIFY(still > 0);
        StillCache cache(2 * still + still / 2);
        QVERIFY(!fetch(cache, movie(), QSize(64, 64)).still.image.isNull());
        QVERIFY(!fetch(cache, second, QSize(64, 64)).still.image.isNull());
        // The first is used again, so the second goes when a third comes.
        QVERIFY(!cache.find(movie(), QSize(64, 64)).isNull());
        QVERIFY(!fetch(cache, third, QSize(64, 64)).still.image.isNull());
        QCOMPARE(cache.heldCount(), 2);
        QVERIFY(cache.heldBytes() <= cache.byteLimit());
        QVERIFY(!cache.find(movie(), QSize(64, 64)).isNull());
        QVERIFY(cache.find(second, QSize(64, 64)).isNull());
        QVERIFY(!cache.find(third, QSize(64, 64)).isNull());
    }

    void askOfAReceiverThatWentIsDropped()
    {
        StillCache cache(StillCache::DEFAULT_BYTE_LIMIT, 1);
        // The cache's one thread is busy until the receiver has gone.
        QSemaphore hold;
        cache.pool()->start([&hold] { hold.acquire(); });
        auto* receiver = new QObject;
        int calls = 0;
        cache.request(movie(), QSize(64, 64), receiver, [&calls](const StillCache::Still&) { ++calls; });
        delete receiver;
        hold.release();
        cache.pool()->waitForDone();
        QTest::qWait(50);
        QCOMPARE(calls, 0);
        QCOMPARE(cache.decodeCount(), 0);
        // A new ask starts afresh.
        QVERIFY(!fetch(cache, movie(), QSize(64, 64)).still.image.isNull());
        QCOMPARE(cache.decodeCount(), 1);
    }

    // A failure is told each time but decoded once while its file stays as it was; a file that
    // changes, or appears, is tried again.
    void aFailureIsDecodedOnceWhileItsFileIsUnchanged_data()
    {
        QTest::addColumn<bool>("existsFirst");
        QTest::newRow("unreadable, then replaced") << true;
        QTest::newRow("missing, then made") << false;
    }

    void aFailureIsDecodedOnceWhileItsFileIsUnchanged()
    {
        QFETCH(bool, existsFirst);
        const QString path = m_dir.filePath(existsFirst ? "broken.mp4" : "missing.mp4");
        if (existsFirst) {
            QFile broken(path);
            QVERIFY(broken.open(QIODevice::WriteOnly));
            QCOMPARE(broken.write("not a movie at all"), qint64(18));
        }
        StillCache cache;
        for (int ask = 0; ask < 3; ++ask) {
            const Delivered delivered = fetch(cache, path, QSize(64, 64));
            QCOMPARE(delivered.calls, 1);
            QVERIFY(delivered.still.image.isNull());
            QVERIFY(!delivered.still.error.isEmpty());
        }
        QCOMPARE(cache.decodeCount(), 1);
        QCOMPARE(cache.heldCount(), 0);

        // The movie arrives under that name, later than the file that failed.
        QFile::remove(path);
        QVERIFY(QFile::copy(movie(), path));
        QFile moved(path);
        QVERIFY(moved.open(QIODevice::ReadWrite));
        QVERIFY(
            moved.setFileTime(QDateTime::currentDateTime().addSecs(10), QFileDevice::FileModificationTime));
        moved.close();
        QCOMPARE(fetch(cache, path, QSize(64, 64)).still.image.size(), QSize(64, 36));
        QCOMPARE(cache.decodeCount(), 2);
    }

    // A photo's still waits for memory without holding the cache's thread, and gets it before
    // the media work's decodes that wait too.
    void aPhotoWaitsForMemoryAheadOfTheMediaWork()
    {
        const MediaBudget budget;
        StillCache cache(budget, StillCache::DEFAULT_BYTE_LIMIT, 1);
        // A progressive photo of 2000 × 2000, whose decoder holds 12 MB of coefficients.
        const QString photo = m_dir.filePath("progressive.jpg");
        QVERIFY(MediaFixtures::writeFile(photo, MediaFixtures::jpegClaiming(2000, 2000, true)));
        // All but what the small movie's still holds.
        MediaBudget::Share whole
            = TaskRunner::run(budget.take(budget.total() - 10 * 1024 * 1024, MediaBudget::Turn::background));
        Delivered still;
        cache.request(photo, QSize(150, 0), nullptr, [&still](const StillCache::Still& delivered) {
            ++still.calls;
            still.still = delivered;
        });
        // The movie's still comes meanwhile on the one thread.
        QCOMPARE(fetch(cache, movie(), QSize(64, 64)).still.image.size(), QSize(64, 36));
        QCOMPARE(still.calls, 0);

        // The sampling's next decode asks after the still did.
        bool mediaWorkGranted = false;
        auto mediaWork = [&]() -> QCoro::Task<> {
            const MediaBudget::Share share
                = co_await budget.take(budget.total(), MediaBudget::Turn::background);
            mediaWorkGranted = true;
        };
        QCoro::Task<> waiting = mediaWork();
        whole.release();
        QTRY_COMPARE(still.calls, 1);
        QCOMPARE(still.still.image.size(), QSize(150, 150));
        QTRY_VERIFY(mediaWorkGranted);
        QCOMPARE(budget.held(), 0);
    }

    // A photo's still is read only as a photo: an SVG under a photo's name gives none, and opens
    // no other file.
    void aDocumentUnderAPhotosNameGivesNoStill()
    {
        const QString trap = m_dir.filePath("trap.png");
        QVERIFY(MediaFixtures::writeFile(trap, MediaFixtures::svgDrawing(photo())));
        StillCache cache;
        const Delivered delivered = fetch(cache, trap, QSize(150, 0));
        QVERIFY(delivered.still.image.isNull());
        QCOMPARE(delivered.still.error, QStringLiteral("not a photo: its content is neither JPEG nor PNG"));
    }

private:
    QString movie() const { return m_dir.filePath("clip.mp4"); }
    QString photo() const { return m_dir.filePath("photo.jpg"); }

    QTemporaryDir m_dir;
};

QTEST_MAIN(TestStillCache)
#include "TestStillCache.moc"
