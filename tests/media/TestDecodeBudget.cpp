// The decode budget: bytes handed out as they are free, a person's decode before the background
// ones, a smaller background decode past a larger one that does not fit; a wait ends when it is
// called off or the budget is closed, and the bytes of every share come back.
#include "media/DecodeBudget.h"
#include "support/TaskRunner.h"

#include <QTest>
#include <map>
#include <memory>
#include <stdexcept>

namespace {
using Turn = DecodeBudget::Turn;

// What the takes of a test got, by name.
struct Takes {
    QStringList granted;
    QStringList refused;
    std::map<QString, DecodeBudget::Share> shares;
};

QCoro::Task<> take(DecodeBudget budget, qint64 bytes, Turn turn, QString name, Cancellation calledOff,
    std::shared_ptr<Takes> takes)
{
    try {
        DecodeBudget::Share share = co_await budget.take(bytes, turn, calledOff);
        takes->granted << name;
        takes->shares.emplace(name, std::move(share));
    } catch (const Cancellation::Cancelled&) {
        takes->refused << name;
    }
}
} // namespace

class TestDecodeBudget : public QObject {
    Q_OBJECT
private slots:
    void handsBytesOutInTurn()
    {
        const DecodeBudget budget(100);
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

    void waitsEndWhenCalledOffOrClosed()
    {
        const DecodeBudget budget(100);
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

        // More than the whole budget is never granted: the caller refuses such a decode itself.
        QVERIFY_THROWS_EXCEPTION(
            std::invalid_argument, TaskRunner::run(DecodeBudget(100).take(101, Turn::background)));
    }
};

QTEST_GUILESS_MAIN(TestDecodeBudget)
#include "TestDecodeBudget.moc"
