// The media budget: bytes handed out as they are free, a person's share before the background
// ones, a smaller background share past a larger one that does not fit; a wait ends when it is
// called off or the budget is closed, and the bytes of every share come back, in part or whole.
#include "media/MediaBudget.h"
#include "media/MediaError.h"
#include "support/TaskRunner.h"

#include <QTest>
#include <map>
#include <memory>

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
        takes->shares.erase("work");
        QTRY_COMPARE(takes->granted, (QStringList { "work", "movie", "photo", "more work" }));
        QCOMPARE(budget.held(), 8);
    }

    // A share gives part of its bytes back as its work needs less, and grows only from bytes that
    // are free and that nothing waits for.
    void sharesShrinkAndGrow()
    {
        const MediaBudget budget(100);
        auto takes = std::make_shared<Takes>();
        take(budget, 70, Turn::background, "a", {}, takes);
        MediaBudget::Share& a = takes->shares.at("a");
        QVERIFY(a.grow(30));
        QCOMPARE(budget.held(), 100);
        QVERIFY(!a.grow(1));

        take(budget, 40, Turn::background, "b", {}, takes);
        a.shrink(70);
        QCOMPARE(a.bytes(), 70);
        // b waits, and what is free is its.
        QVERIFY(!a.grow(10));
        a.shrink(50);
        QTRY_COMPARE(takes->granted, (QStringList { "a", "b" }));
        QCOMPARE(budget.held(), 90);
        QVERIFY(a.grow(10));
        QCOMPARE(budget.held(), 100);
        a.shrink(200); // keeps what it has
        QCOMPARE(a.bytes(), 60);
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

        // More than the whole budget is never granted: such work is refused, not waited for.
        QVERIFY_THROWS_EXCEPTION(MediaError, TaskRunner::run(MediaBudget(100).take(101, Turn::background)));
    }
};

QTEST_GUILESS_MAIN(TestMediaBudget)
#include "TestMediaBudget.moc"
