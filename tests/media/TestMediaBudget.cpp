// The media budget: bytes handed out as they are free, a person's share before the background
// ones, a smaller background share past a larger one that does not fit, a share beyond the budget
// alone; a wait ends when it is called off or the budget is closed, and the bytes of every share
// come back, in part or whole. The turns of the media work: handed out in order.
#include "media/av/MediaError.h"
#include "media/budget/FreedMemory.h"
#include "media/budget/MediaBudget.h"
#include "media/budget/MediaTurns.h"
#include "support/ProcessFigures.h"
#include "support/TaskRunner.h"

#include <QTest>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

namespace {
using Turn = MediaBudget::Turn;

// What the takes of a test got, by name.
struct Takes {
    QStringList granted;
    QStringList refused;
    std::map<QString, MediaBudget::Share> shares;
};

QCoro::Task<> take(MediaBudget budget, qint64 bytes, Turn turn, QString name, Cancellation calledOff,
    std::shared_ptr<Takes> takes)
{
    try {
        MediaBudget::Share share = co_await budget.take(bytes, turn, calledOff);
        takes->granted << name;
        takes->shares.emplace(name, std::move(share));
    } catch (const Cancellation::Cancelled&) {
        takes->refused << name;
    }
}
} // namespace

class TestMediaBudget : public QObject {
    Q_OBJECT
private slots:
    void handsBytesOutInTurn()
    {
        const MediaBudget budget(100);
        auto takes = std::make_shared<Takes>();
        auto ask = [&](const QString& name, qint64 bytes, Turn turn) {
            take(budget, bytes, turn, name, {}, takes);
        };
        ask("a", 60, Turn::background);
        ask("b", 50, Turn::background); // does not fit
        ask("c", 30, Turn::background); // fits: goes before b
        ask("d", 20, Turn::person); // does not fit
        ask("e", 5, Turn::background); // would fit, but a person's decode waits
        QCOMPARE(takes->granted, (QStringList { "a", "c" }));
        QCOMPARE(budget.held(), 90);

        // The person's decode first, then what fits of the others, in the order asked.
        takes->shares.erase("a");
        QTRY_COMPARE(takes->granted, (QStringList { "a", "c", "d", "b" }));
        QCOMPARE(budget.held(), 100);
        takes->shares.erase("c");
        QTRY_COMPARE(takes->granted, (QStringList { "a", "c", "d", "b", "e" }));
        QCOMPARE(budget.held(), 75);

        // A share given back early counts once.
        takes->shares.at("d").release();
        QCOMPARE(budget.held(), 55);
        takes->shares.clear();
        QCOMPARE(budget.held(), 0);
        QCOMPARE(takes->refused, QStringList());
    }

    // Of a person's shares, a smaller one goes past a larger one that does not fit (a movie's
    // still past a large photo's); no background share goes past either.
    void aPersonsSmallerShareGoesFirst()
    {
        const MediaBudget budget(10);
        auto takes = std::make_shared<Takes>();
        take(budget, 7, Turn::background, "work", {}, takes);
        take(budget, 5, Turn::person, "photo", {}, takes);
        take(budget, 2, Turn::person, "movie", {}, takes);
        take(budget, 1, Turn::background, "more work", {}, takes);
        QCOMPARE(takes->granted, (QStringList { "work", "movie" }));
        // Room for the background share, not yet for the person's.
        takes->shares.at("work").shrink(6);
        QTest::qWait(20);
        QCOMPARE(takes->granted, (QStringList { "work", "movie" }));
        takes->shares.erase("work");
        QTRY_COMPARE(takes->granted, (QStringList { "work", "movie", "photo", "more work" }));
        QCOMPARE(budget.held(), 8);
    }

    // Shares of the last turn wait while a background one waits, even where they would fit; a
    // background share asked later goes before them.
    void theLastTurnGoesAfterWaitingBackgroundShares()
    {
        const MediaBudget budget(10);
        auto takes = std::make_shared<Takes>();
        take(budget, 6, Turn::background, "video", {}, takes);
        take(budget, 2, Turn::last, "photo", {}, takes);
        take(budget, 4, Turn::background, "later video", {}, takes);
        take(budget, 2, Turn::last, "later photo", {}, takes);
        QCOMPARE(takes->granted, (QStringList { "video", "photo" }));
        takes->shares.erase("photo");
        QTRY_COMPARE(takes->granted, (QStringList { "video", "photo", "later video" }));
        QCOMPARE(budget.held(), 10);
        takes->shares.erase("video");
        QTRY_COMPARE(takes->granted, (QStringList { "video", "photo", "later video", "later photo" }));
        QCOMPARE(budget.held(), 6);
    }

    // A share gives part of its bytes back as its work needs less, and grows only from bytes that
    // are free and that no waiting share needs.
    void sharesShrinkAndGrow()
    {
        const MediaBudget budget(100);
        auto takes = std::make_shared<Takes>();
        take(budget, 70, Turn::background, "a", {}, takes);
        MediaBudget::Share& a = takes->shares.at("a");
        QVERIFY(a.grow(30));
        QCOMPARE(budget.held(), 100);
        QVERIFY(!a.grow(1));

        a.shrink(50);
        QCOMPARE(a.bytes(), 50);
        take(budget, 30, Turn::background, "b", {}, takes);
        take(budget, 30, Turn::background, "c", {}, takes);
        // c waits, and what is free is its.
        QVERIFY(!a.grow(10));
        takes->shares.erase("b");
        QTRY_COMPARE(takes->granted, (QStringList { "a", "b", "c" }));
        QCOMPARE(budget.held(), 80);
        QVERIFY(a.grow(10));
        QCOMPARE(budget.held(), 90);
        a.shrink(200); // keeps what it has
        QCOMPARE(a.bytes(), 60);
        takes->shares.clear();
        QCOMPARE(budget.held(), 0);
    }

    // A share grows past the waiting shares its bytes would not hold up: those of a later turn
    // (the photos' still clips, after a video's fitting), one that could not run beside it anyway
    // (larger than the budget it leaves, or to run alone), and one the bytes still leave room for
    // (held back by an earlier turn's); not past a waiting share of its turn or an earlier one
    // that could have the bytes.
    void aShareGrowsPastWaitsItDoesNotHoldUp_data()
    {
        QTest::addColumn<QList<int>>("turns"); // of the shares that wait, in the order asked
        QTest::addColumn<QList<qint64>>("sizes");
        QTest::addColumn<bool>("grows");
        const int person = int(Turn::person);
        const int background = int(Turn::background);
        const int last = int(Turn::last);
        // The share holds 50 and grows by 10; another holds 30: 20 are free.
        QTest::newRow("a photo's clip, in the last turn") << QList { last } << QList<qint64> { 30 } << true;
        QTest::newRow("a background share") << QList { background } << QList<qint64> { 30 } << false;
        QTest::newRow("a person's share") << QList { person } << QList<qint64> { 30 } << false;
        QTest::newRow("too large to run beside it") << QList { background } << QList<qint64> { 60 } << true;
        QTest::newRow("to run alone") << QList { background } << QList<qint64> { 150 } << true;
        QTest::newRow("a share the bytes leave room for, behind a person's too large")
            << QList { person, background } << QList<qint64> { 60, 10 } << true;
        QTest::newRow("a share the bytes leave no room for, behind a person's too large")
            << QList { person, background } << QList<qint64> { 60, 11 } << false;
    }
    void aShareGrowsPastWaitsItDoesNotHoldUp()
    {
        QFETCH(QList<int>, turns);
        QFETCH(QList<qint64>, sizes);
        QFETCH(bool, grows);
        const MediaBudget budget(100, 1000);
        auto takes = std::make_shared<Takes>();
        take(budget, 50, Turn::background, "growing", {}, takes);
        take(budget, 30, Turn::background, "other", {}, takes);
        for (qsizetype i = 0; i < turns.size(); ++i)
            take(budget, sizes[i], Turn(turns[i]), QString::number(i), {}, takes);
        QCOMPARE(takes->granted, (QStringList { "growing", "other" }));
        QCOMPARE(takes->shares.at("growing").grow(10), grows);
        QCOMPARE(budget.held(), grows ? 90 : 80);
        budget.close();
        QTRY_COMPARE(takes->refused.size(), turns.size());
        takes->shares.clear();
        QCOMPARE(budget.held(), 0);
    }

    void waitsEndWhenCalledOffOrClosed()
    {
        const MediaBudget budget(100);
        auto takes = std::make_shared<Takes>();
        take(budget, 100, Turn::background, "whole", {}, takes);
        const Cancellation calledOff;
        take(budget, 10, Turn::person, "called off", calledOff, takes);
        take(budget, 10, Turn::background, "closed", {}, takes);
        calledOff.cancel();
        QTRY_COMPARE(takes->refused, QStringList { "called off" });
        QVERIFY(!takes->shares.at("whole").stopped());

        // The quit: no wait goes on, no later take is granted, and the decodes under way are told
        // to stop.
        budget.close();
        QTRY_COMPARE(takes->refused, (QStringList { "called off", "closed" }));
        take(budget, 1, Turn::person, "after", {}, takes);
        QCOMPARE(takes->refused, (QStringList { "called off", "closed", "after" }));
        QVERIFY(takes->shares.at("whole").stopped());
        QCOMPARE(takes->granted, QStringList { "whole" });
        takes->shares.clear();
        QCOMPARE(budget.held(), 0);
    }

    // Work that needs more than the whole budget runs alone: once nothing else holds memory, and
    // nothing asked after it goes first; a person's share asked before it still goes. More than
    // the machine's memory is refused at once, with why.
    void aShareBeyondTheBudgetRunsAlone()
    {
        const MediaBudget budget(100, 1000);
        auto takes = std::make_shared<Takes>();
        take(budget, 30, Turn::background, "running", {}, takes);
        take(budget, 150, Turn::background, "large", {}, takes);
        take(budget, 10, Turn::background, "after it", {}, takes); // would fit
        take(budget, 10, Turn::person, "still", {}, takes);
        QCOMPARE(takes->granted, (QStringList { "running", "still" }));
        takes->shares.erase("running");
        QCOMPARE(takes->granted, (QStringList { "running", "still" }));
        takes->shares.erase("still");
        QTRY_COMPARE(takes->granted, (QStringList { "running", "still", "large" }));
        QCOMPARE(budget.held(), 150);
        // Alone, it grows no further, and what comes meanwhile waits.
        QVERIFY(!takes->shares.at("large").grow(1));
        take(budget, 1, Turn::person, "another still", {}, takes);
        QCOMPARE(takes->granted.size(), 3);
        takes->shares.erase("large");
        QTRY_COMPARE(
            takes->granted, (QStringList { "running", "still", "large", "another still", "after it" }));

        try {
            TaskRunner::run(MediaBudget(100'000'000, 1'000'000'000).take(1'500'000'000, Turn::background));
            QFAIL("more than the machine's memory was granted");
        } catch (const MediaError& error) {
            QCOMPARE(error.description(),
                QStringLiteral("too large: the work would hold 1500 MB, more than the 1000 MB of this "
                               "machine's memory"));
        }
    }

    // What finished work freed goes back to the system: memory freed among blocks still in use,
    // which the allocator would otherwise keep for later, leaves the process.
    void freedMemoryGoesBackToTheSystem()
    {
#if defined(__SANITIZE_ADDRESS__)
        QSKIP("the sanitizer's allocator keeps freed memory in quarantine");
#endif
        // 64 MiB in blocks the allocator keeps among its own (below the size it maps apart), and
        // one after them, still in use, so that nothing of theirs is at the end of its heap.
        constexpr int BLOCKS = 2048;
        constexpr size_t BLOCK = 32 * 1024;
        std::vector<void*> blocks;
        for (int i = 0; i < BLOCKS; ++i) {
            blocks.push_back(std::malloc(BLOCK));
            QVERIFY(blocks.back());
            std::memset(blocks.back(), 1, BLOCK);
        }
        void* inUse = std::malloc(BLOCK);
        QVERIFY(inUse);
        for (void* block : blocks)
            std::free(block);
        const double kept = ProcessFigures::rssMegabytes();
        FreedMemory::handBack();
        const double handedBack = kept - ProcessFigures::rssMegabytes();
        std::free(inUse);
        QVERIFY2(handedBack > 48, qPrintable(QStringLiteral("%1 MB handed back").arg(handedBack)));
    }

    void turnsAreHandedOutInOrder()
    {
        const MediaTurns turns(2);
        QStringList granted;
        std::map<QString, MediaTurns::Turn> held;
        QStringList refused;
        auto take = [&](QString name, Cancellation calledOff = {}) -> QCoro::Task<> {
            try {
                MediaTurns::Turn turn = co_await turns.take(calledOff);
                granted << name;
                held.emplace(name, std::move(turn));
            } catch (const Cancellation::Cancelled&) {
                refused << name;
            }
        };
        const Cancellation calledOff;
        for (const QString name : { "a", "b", "c" })
            take(name);
        take("called off", calledOff);
        take("d");
        take("closed");
        QCOMPARE(granted, (QStringList { "a", "b" }));
        calledOff.cancel();
        QTRY_COMPARE(refused, QStringList { "called off" });
        held.erase("a");
        QTRY_COMPARE(granted, (QStringList { "a", "b", "c" }));
        held.at("b").release();
        QTRY_COMPARE(granted, (QStringList { "a", "b", "c", "d" }));
        QCOMPARE(turns.taken(), 2);
        turns.close();
        QTRY_COMPARE(refused, (QStringList { "called off", "closed" }));
        held.clear();
        QCOMPARE(turns.taken(), 0);
    }
};

QTEST_GUILESS_MAIN(TestMediaBudget)
#include "TestMediaBudget.moc"
