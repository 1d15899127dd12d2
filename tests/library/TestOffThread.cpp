// Work handed to a pool with its result brought back to the main thread: the work of a receiver
// that is gone before it starts never runs, a result whose receiver went meanwhile is dropped, and
// a work that outlives the application ends without touching it (the sanitizer build checks the
// memory; see below).
#include "library/OffThread.h"

#include <QAtomicInt>
#include <QSemaphore>
#include <QTest>
#include <QThread>
#include <QThreadPool>
#include <memory>

#if defined(__SANITIZE_ADDRESS__)
// Freed memory is filled, so that a read of it inside the toolkit, which is not instrumented,
// fails loudly instead of finding the values it held.
extern "C" __attribute__((visibility("default"), used)) const char* __asan_default_options();
extern "C" const char* __asan_default_options()
{
    return "max_free_fill_size=4096:free_fill_byte=255";
}
#endif

namespace {
// Keeps the pool's one thread busy until opened.
class Gate {
public:
    explicit Gate(QThreadPool& pool)
    {
        pool.start([this] { m_open.acquire(); });
    }
    void open() { m_open.release(); }

private:
    QSemaphore m_open;
};
} // namespace

class TestOffThread : public QObject {
    Q_OBJECT
private slots:
    void receiverDecidesWhatRunsAndWhatArrives_data()
    {
        QTest::addColumn<QString>("receiver");
        QTest::addColumn<bool>("workRuns");
        QTest::addColumn<bool>("delivered");
        QTest::newRow("kept") << "kept" << true << true;
        QTest::newRow("none") << "none" << true << true;
        QTest::newRow("gone before the work starts") << "gone before" << false << false;
        QTest::newRow("gone after the work, before the delivery") << "gone after" << true << false;
    }

    void receiverDecidesWhatRunsAndWhatArrives()
    {
        QFETCH(QString, receiver);
        QFETCH(bool, workRuns);
        QFETCH(bool, delivered);
        QThreadPool pool;
        pool.setMaxThreadCount(1);
        auto gate = std::make_unique<Gate>(pool);
        auto owner = std::make_unique<QObject>();
        QAtomicInt ran = 0;
        int deliveries = 0;
        QThread* deliveredOn = nullptr;
        OffThread::run(
            &pool, receiver == "none" ? nullptr : owner.get(),
            [&ran] {
                ran.storeRelaxed(1);
                return 42;
            },
            [&deliveries, &deliveredOn](int value) {
                QCOMPARE(value, 42);
                ++deliveries;
                deliveredOn = QThread::currentThread();
            });
        if (receiver == "gone before")
            owner.reset();
        gate->open();
        QVERIFY(pool.waitForDone(30'000));
        if (receiver == "gone after")
            owner.reset();
        QCOMPARE(deliveries, 0); // never within the call or the work
        QCOMPARE(ran.loadRelaxed() == 1, workRuns);
        if (delivered)
            QTRY_COMPARE_WITH_TIMEOUT(deliveries, 1, 30'000);
        // The work has ended, so its result, if any is to come, waits among the posted events.
        QCoreApplication::sendPostedEvents();
        QCOMPARE(deliveries, delivered ? 1 : 0);
        if (delivered)
            QCOMPARE(deliveredOn, QThread::currentThread());
    }
};

int main(int argc, char** argv)
{
    int status = 0;
    auto app = std::make_unique<QCoreApplication>(argc, argv);
    {
        TestOffThread test;
        status = QTest::qExec(&test, argc, argv);
    }

    // The application goes (a quit) while a work runs whose receiver outlives it, and while one
    // without a receiver waits: neither finishing afterwards reaches for what went with it.
    QThreadPool pool;
    pool.setMaxThreadCount(1);
    QSemaphore running;
    QSemaphore finish;
    int deliveries = 0;
    QObject receiver;
    auto countDelivery = [&deliveries](int) { ++deliveries; };
    OffThread::run(
        &pool, &receiver,
        [&running, &finish] {
            running.release();
            finish.acquire();
            return 1;
        },
        countDelivery);
    OffThread::run(
        &pool, nullptr, [] { return 2; }, countDelivery);
    running.acquire();
    app.reset();
    finish.release();
    pool.waitForDone();
    if (deliveries != 0) {
        qWarning("FAIL: a work delivered after the application had gone");
        status = 1;
    }
    return status;
}

#include "TestOffThread.moc"
