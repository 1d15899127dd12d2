#include "media/CodecJob.h"
#include "media/MediaPool.h"
#include "support/TaskRunner.h"

#include <QSemaphore>
#include <QTest>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

namespace {
int cores()
{
    return std::max(1, QThread::idealThreadCount());
}

// The threads a job's work is given when it starts.
CodecJob::Threads threadsGiven(const CodecJob& job)
{
    auto work = [](CodecJob::Threads threads) { return threads; };
    return TaskRunner::run(job.run(std::move(work)));
}

QCoro::Task<> awaitAll(std::vector<QCoro::Task<>> tasks)
{
    for (QCoro::Task<>& task : tasks)
        co_await task;
}
} // namespace

class TestCodecJob : public QObject {
    Q_OBJECT
private slots:
    void threadsShareTheCores_data()
    {
        QTest::addColumn<int>("alive");
        QTest::addColumn<int>("cores");
        QTest::addColumn<int>("maxRunning");
        QTest::addColumn<int>("encoder");
        QTest::addColumn<int>("decoder");
        QTest::newRow("a long batch: four at once") << 16 << 8 << 4 << 2 << 1;
        QTest::newRow("as many as run at once") << 4 << 8 << 4 << 2 << 1;
        QTest::newRow("three left: rounded up") << 3 << 8 << 4 << 3 << 1;
        QTest::newRow("two left") << 2 << 8 << 4 << 4 << 2;
        QTest::newRow("the last one takes every core") << 1 << 8 << 4 << 8 << 3;
        QTest::newRow("none counted is one") << 0 << 8 << 4 << 8 << 3;
        QTest::newRow("five of eight: rounded down") << 5 << 8 << 8 << 2 << 1;
        QTest::newRow("more jobs than cores") << 16 << 2 << 4 << 1 << 1;
        QTest::newRow("one core") << 1 << 1 << 1 << 1 << 1;
        QTest::newRow("many cores, one job") << 1 << 16 << 4 << 16 << 6;
    }

    void threadsShareTheCores()
    {
        QFETCH(int, alive);
        QFETCH(int, cores);
        QFETCH(int, maxRunning);
        QFETCH(int, encoder);
        QFETCH(int, decoder);
        const CodecJob::Threads threads = CodecJob::threadsFor(alive, cores, maxRunning);
        QCOMPARE(threads.encoder, encoder);
        QCOMPARE(threads.decoder, decoder);
    }

    void threadsAreSettledWhenAJobStarts()
    {
        QCOMPARE(CodecJob::alive(), 0);
        QCOMPARE(CodecJob::maxRunning(),
            std::clamp(static_cast<int>(CodecJob::memoryBudget / CodecJob::jobBytes), 1, cores()));

        // A batch of sixteen counts all of them from the start, and its first job shares the
        // cores with as many as run at once...
        std::vector<std::unique_ptr<CodecJob>> batch;
        for (int i = 0; i < 16; ++i)
            batch.push_back(std::make_unique<CodecJob>());
        QCOMPARE(threadsGiven(*batch.front()), CodecJob::threadsFor(16, cores(), CodecJob::maxRunning()));

        // ...while one that starts once the others are over gets every core.
        batch.resize(1);
        QCOMPARE(CodecJob::alive(), 1);
        QCOMPARE(threadsGiven(*batch.front()), CodecJob::threadsFor(1, cores(), CodecJob::maxRunning()));
        batch.clear();
        QCOMPARE(CodecJob::alive(), 0);
    }

    void noMoreThanMaxRunningWorkAtOnce()
    {
        const int most = CodecJob::maxRunning();
        const int count = most + 2;
        std::vector<std::unique_ptr<CodecJob>> batch;
        std::atomic<int> running { 0 };
        std::atomic<int> started { 0 };
        std::atomic<int> peak { 0 };
        QSemaphore gate;
        std::vector<QCoro::Task<>> tasks;
        for (int i = 0; i < count; ++i) {
            batch.push_back(std::make_unique<CodecJob>());
            auto work = [&](CodecJob::Threads) {
                const int now = ++running;
                ++started;
                int seen = peak;
                while (now > seen && !peak.compare_exchange_weak(seen, now)) { }
                gate.acquire();
                --running;
            };
            tasks.push_back(batch.back()->run(std::move(work)));
        }
        QTRY_COMPARE_WITH_TIMEOUT(started.load(), most, 30'000);
        // The others wait for a place rather than hold their memory alongside.
        QTest::qWait(100);
        QCOMPARE(started.load(), most);
        gate.release(count);
        TaskRunner::run(awaitAll(std::move(tasks)));
        QCOMPARE(started.load(), count);
        QCOMPARE(peak.load(), most);
    }

    void memoryIsGivenBackOnceThePoolIsIdle()
    {
        // The earlier tests' last look at an idle pool is over first.
        MediaPool::pool()->waitForDone();
        std::atomic<int> calls { 0 };
        MediaPool::setIdleHook([&calls] { ++calls; });

        // Work that ends while other work still runs leaves the pool busy.
        QSemaphore gate;
        auto waiting = [&gate] { gate.acquire(); };
        QCoro::Task<> longer = MediaPool::run(std::move(waiting));
        TaskRunner::run(MediaPool::run([] {}));
        const CodecJob job;
        TaskRunner::run(job.run([](CodecJob::Threads) {}));
        QTest::qWait(100);
        QCOMPARE(calls.load(), 0);

        // Once the last ends, the hook runs (once).
        gate.release();
        TaskRunner::run(std::move(longer));
        QTRY_COMPARE_WITH_TIMEOUT(calls.load(), 1, 30'000);
        QTest::qWait(100);
        QCOMPARE(calls.load(), 1);

        // And again after the next piece of work.
        TaskRunner::run(MediaPool::run([] { return 7; }));
        QTRY_COMPARE_WITH_TIMEOUT(calls.load(), 2, 30'000);
        MediaPool::setIdleHook({});
    }
};

QTEST_GUILESS_MAIN(TestCodecJob)
#include "TestCodecJob.moc"
