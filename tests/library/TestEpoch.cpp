#include "library/Epoch.h"

#include <QTest>
#include <memory>

class TestEpoch : public QObject {
    Q_OBJECT
private slots:
    void aStampStaysCurrentUntilTheEpochAdvancesOrGoes()
    {
        auto epoch = std::make_unique<Epoch>();
        const Epoch::Stamp before = epoch->stamp();
        QVERIFY(before.isCurrent());
        QVERIFY(epoch->stamp().isCurrent());

        epoch->advance();
        QVERIFY(!before.isCurrent());
        // Work handed the stamp's cancellation learns it too.
        QVERIFY(before.cancellation().isCancelled());
        const Epoch::Stamp after = epoch->stamp();
        QVERIFY(after.isCurrent());
        QVERIFY(!after.cancellation().isCancelled());

        // The owner is gone: nothing of it may run on.
        epoch.reset();
        QVERIFY(!after.isCurrent());
        QVERIFY(after.cancellation().isCancelled());
        QVERIFY(!Epoch::Stamp().isCurrent());
    }
};

QTEST_GUILESS_MAIN(TestEpoch)
#include "TestEpoch.moc"
