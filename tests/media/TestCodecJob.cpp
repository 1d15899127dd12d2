#include "media/av/MediaError.h"
#include "media/budget/CodecJob.h"
#include "media/budget/MediaPool.h"
#include "media/budget/MediaTurns.h"
#include "support/TaskRunner.h"

#include <QSemaphore>
#include <QTest>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace {
int cores()
{
    return std::max(1, QThread::idealThreadCount());
}

// A job that holds a megabyte, and one more a further encoder thread: memory decides nothing.
qint64 lightJob(CodecJob::Threads threads)
{
    return qint64(threads.encoder) * 1024 * 1024;
}

// The memory such a job's threads are planned with.
CodecJob::Memory lightMemory(const MediaPool& media)
{
    return CodecJob::memoryFor(media.memory().total(), lightJob);
}

// The threads a job's work is given when it starts.
CodecJob::Threads threadsGiven(const CodecJob& job, CodecJob::Bytes bytes = lightJob)
{
    auto work = [](CodecJob::Threads threads) { return threads; };
    return TaskRunner::run(job.run(std::move(work), std::move(bytes)));
}

QCoro::Task<> awaitAll(std::vector<QCoro::Task<>> tasks)
{
    for (QCoro::Task<>& task : tasks)
        co_await task;
}
} // namespace

class TestCodecJob : public QObject {
    Q_OBJECT
    MediaPool m_media;
private slots:
    void jobsAtOnceOneACore_data()
    {
        QTest::addColumn<int>("cores");
        QTest::addColumn<int>("jobs");
        QTest::newRow("eight cores") << 8 << 8;
        QTest::newRow("sixteen cores") << 16 << 16;
        QTest::newRow("two cores") << 2 << 2;
        QTest::newRow("one core") << 1 << 1;
        QTest::newRow("none told") << 0 << 1;
    }

    void jobsAtOnceOneACore()
    {
        QFETCH(int, cores);
        QFETCH(int, jobs);
        QCOMPARE(CodecJob::maxRunning(cores), jobs);
    }

    void threadsShareTheFreeCores_data()
    {
        QTest::addColumn<int>("alive");
        QTest::addColumn<int>("running");
        QTest::addColumn<int>("claimed");
        QTest::addColumn<int>("cores");
        QTest::addColumn<int>("maxRunning");
        QTest::addColumn<qint64>("memory"); // the budget, in MiB
        QTest::addColumn<int>("encoder");
        QTest::addColumn<int>("decoder");
        // Jobs of 110 MiB and 25 MiB a further thread. Eight cores: a long batch runs eight jobs
        // of one encoder thread each.
        QTest::newRow("first of a long batch") << 16 << 0 << 0 << 8 << 8 << 880LL << 1 << 1;
        QTest::newRow("last of the first eight") << 16 << 7 << 7 << 8 << 8 << 880LL << 1 << 1;
        QTest::newRow("nothing free: still one") << 16 << 8 << 8 << 8 << 8 << 880LL << 1 << 1;
        // Fewer jobs than that: the memory they leave pays for twelve threads together.
        QTest::newRow("first of four") << 4 << 0 << 0 << 8 << 8 << 880LL << 3 << 2;
        QTest::newRow("second of four") << 4 << 1 << 3 << 8 << 8 << 880LL << 3 << 2;
        QTest::newRow("the last of four takes what is left") << 4 << 3 << 10 << 8 << 8 << 880LL << 2 << 2;
        QTest::newRow("three share twelve") << 3 << 0 << 0 << 8 << 8 << 880LL << 4 << 3;
        QTest::newRow("a small batch") << 2 << 0 << 0 << 8 << 8 << 880LL << 6 << 4;
        QTest::newRow("the second of two") << 2 << 1 << 6 << 8 << 8 << 880LL << 6 << 4;
        QTest::newRow("the end of a long batch takes over the threads of those that ended")
            << 6 << 5 << 5 << 8 << 8 << 880LL << 7 << 5;
        QTest::newRow("alone: one a core") << 1 << 0 << 0 << 8 << 8 << 880LL << 8 << 6;
        QTest::newRow("none counted is one") << 0 << 0 << 0 << 8 << 8 << 880LL << 8 << 6;
        QTest::newRow("one core") << 1 << 0 << 0 << 1 << 1 << 880LL << 1 << 1;
        QTest::newRow("four cores") << 16 << 0 << 0 << 4 << 4 << 880LL << 2 << 2;
        // More cores than the memory pays threads for.
        QTest::newRow("sixteen cores, a long batch") << 16 << 0 << 0 << 16 << 16 << 880LL << 1 << 1;
        QTest::newRow("sixteen cores, alone") << 1 << 0 << 0 << 16 << 16 << 880LL << 16 << 11;
        // A smaller budget pays for fewer threads; one that pays for no job still gives one.
        QTest::newRow("four in a budget of five jobs") << 4 << 0 << 0 << 8 << 8 << 550LL << 2 << 2;
        QTest::newRow("a long batch beyond the budget") << 16 << 0 << 0 << 8 << 8 << 440LL << 1 << 1;
        QTest::newRow("no budget") << 1 << 0 << 0 << 8 << 8 << 0LL << 1 << 1;
    }

    void threadsShareTheFreeCores()
    {
        QFETCH(int, alive);
        QFETCH(int, running);
        QFETCH(int, claimed);
        QFETCH(int, cores);
        QFETCH(int, maxRunning);
        QFETCH(qint64, memory);
        QFETCH(int, encoder);
        QFETCH(int, decoder);
        constexpr qint64 MiB = 1024 * 1024;
        const CodecJob::Memory planned { memory * MiB, 110 * MiB, 25 * MiB };
        const CodecJob::Threads threads
            = CodecJob::threadsFor(alive, running, claimed, cores, maxRunning, planned);
        QCOMPARE(threads.encoder, encoder);
        QCOMPARE(threads.decoder, decoder);
    }

    void threadsAreSettledWhenAJobStarts()
    {
        QCOMPARE(CodecJob::alive(), 0);
        const int most = CodecJob::maxRunning();
        QCOMPARE(most, CodecJob::maxRunning(cores()));

        // A batch of sixteen counts all of them from the start, and its first job shares the
        // cores with as many as run at once.
        std::vector<std::unique_ptr<CodecJob>> batch;
        for (int i = 0; i < 16; ++i)
            batch.push_back(std::make_unique<CodecJob>(m_media));
        const CodecJob::Memory light = lightMemory(m_media);
        QCOMPARE(threadsGiven(*batch.front()), CodecJob::threadsFor(16, 0, 0, cores(), most, light));

        // Of two, the one that starts while the other runs takes the cores that one left free...
        batch.resize(2);
        if (most >= 2) {
            QSemaphore gate;
            std::atomic<int> firstEncoder { 0 };
            auto holding = [&](CodecJob::Threads threads) {
                firstEncoder = threads.encoder;
                gate.acquire();
            };
            QCoro::Task<> running = batch[0]->run(std::move(holding), lightJob);
            QTRY_VERIFY(firstEncoder > 0);
            QCOMPARE(firstEncoder.load(), CodecJob::threadsFor(2, 0, 0, cores(), most, light).encoder);
            QCOMPARE(threadsGiven(*batch[1]), CodecJob::threadsFor(2, 1, firstEncoder, cores(), most, light));
            gate.release();
            TaskRunner::run(std::move(running));
        }

        // ...and one that starts once the others are over gets every core.
        batch.resize(1);
        QCOMPARE(threadsGiven(*batch.front()), CodecJob::threadsFor(1, 0, 0, cores(), most, light));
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
            batch.push_back(std::make_unique<CodecJob>(m_media));
            auto work = [&](CodecJob::Threads) {
                const int now = ++running;
                ++started;
                int seen = peak;
                while (now > seen && !peak.compare_exchange_weak(seen, now)) { }
                gate.acquire();
                --running;
            };
            tasks.push_back(batch.back()->run(std::move(work), lightJob));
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

    // A job starts once the memory it holds with one thread is free, and takes further threads
    // only from memory that is free then; what it took goes back when its work ends.
    void aJobWorksWithinTheMemoryBudget()
    {
        if (cores() < 2)
            QSKIP("one core gives one thread whatever the memory");
        MediaPool media(100);
        const MediaBudget memory = media.memory();
        auto other = std::make_unique<MediaBudget::Share>(
            TaskRunner::run(memory.take(80, MediaBudget::Turn::background)));
        const CodecJob job(media);
        // 30 with one encoder thread, 10 a further one.
        CodecJob::Bytes bytes = [](CodecJob::Threads threads) { return 20 + 10 * qint64(threads.encoder); };
        std::atomic<int> encoder { 0 };
        std::atomic<qint64> heldInWork { 0 };
        auto work = [&](CodecJob::Threads threads) {
            encoder = threads.encoder;
            heldInWork = memory.held();
        };
        QCoro::Task<> waiting = job.run(std::move(work), bytes);
        QTest::qWait(50);
        QCOMPARE(encoder.load(), 0);

        // Some of the other's memory back: the job's 30 and one further thread's 10 are free.
        other->shrink(60);
        TaskRunner::run(std::move(waiting));
        QCOMPARE(encoder.load(), 2);
        QCOMPARE(heldInWork.load(), 100);
        QCOMPARE(memory.held(), 60);

        // Alone, it takes as many threads as the planning gives it.
        other.reset();
        QCOMPARE(threadsGiven(job, bytes),
            CodecJob::threadsFor(1, 0, 0, cores(), CodecJob::maxRunning(), { 100, 30, 10 }));
        QCOMPARE(memory.held(), 0);

        // Work that needs more than the whole budget with one thread each runs alone, once nothing
        // else holds memory: with one encoder thread, and slice threads, one a core, where its
        // decoder may work with them.
        CodecJob::Bytes beyond
            = [](CodecJob::Threads threads) { return 100 + qint64(threads.decoder.count); };
        other = std::make_unique<MediaBudget::Share>(
            TaskRunner::run(memory.take(10, MediaBudget::Turn::background)));
        std::atomic<qint64> heldAlone { 0 };
        auto alone = [&](CodecJob::Threads threads) {
            heldAlone = memory.held();
            return threads;
        };
        QCoro::Task<CodecJob::Threads> waitingAlone = job.run(std::move(alone), beyond, {}, true);
        QTest::qWait(50);
        QCOMPARE(heldAlone.load(), 0);
        other.reset();
        QCOMPARE(TaskRunner::run(std::move(waitingAlone)), CodecJob::alone(cores(), true));
        QCOMPARE(heldAlone.load(), 100 + cores());
        QCOMPARE(memory.held(), 0);

        // Work beyond the machine's memory is refused, not waited for.
        CodecJob::Bytes tooMuch = [](CodecJob::Threads) { return std::numeric_limits<qint64>::max() / 2; };
        QVERIFY_THROWS_EXCEPTION(MediaError, threadsGiven(job, tooMuch));
    }

    // A job whose decoder's frame threads would hold more memory than is free works with slice
    // threads where its stream allows them, else with fewer frame threads; never beyond the
    // budget.
    void aJobWhoseFrameThreadsDoNotFitTakesFewer_data()
    {
        QTest::addColumn<bool>("slices");
        QTest::addColumn<qint64>("elsewhere"); // held by other work
        QTest::newRow("slice threads") << true << qint64(0);
        QTest::newRow("fewer frame threads") << false << qint64(40);
    }
    void aJobWhoseFrameThreadsDoNotFitTakesFewer()
    {
        QFETCH(bool, slices);
        QFETCH(qint64, elsewhere);
        if (cores() < 4)
            QSKIP("a few cores give few threads whatever the memory");
        MediaPool media(100);
        const MediaBudget::Share other
            = TaskRunner::run(media.memory().take(elsewhere, MediaBudget::Turn::background));
        const CodecJob job(media);
        // 30 with one thread each, 5 a further encoder thread; a further frame thread of the
        // decoder 30, a further slice thread 1.
        CodecJob::Bytes bytes = [](CodecJob::Threads threads) {
            const qint64 decoder = threads.decoder.count - 1;
            return 25 + 5 * qint64(threads.encoder) + (threads.decoder.slices ? decoder : 30 * decoder);
        };
        const CodecJob::Threads wanted = CodecJob::threadsFor(
            1, 0, 0, cores(), CodecJob::maxRunning(), CodecJob::memoryFor(100, bytes, slices));
        QVERIFY(bytes(wanted) > 100 - elsewhere);
        std::atomic<qint64> held { 0 };
        auto work = [&](CodecJob::Threads threads) {
            held = media.memory().held();
            return threads;
        };
        const CodecJob::Threads given = TaskRunner::run(job.run(std::move(work), bytes, {}, slices));
        QCOMPARE(held.load(), elsewhere + bytes(given));
        QVERIFY(held <= 100);
        QCOMPARE(given.decoder.slices, slices);
        if (slices)
            QCOMPARE(given.decoder.count, wanted.decoder.count);
        else
            QVERIFY(given.decoder.count < wanted.decoder.count);
    }

    // The threads a job tries, most wanted first, down one ladder (the one a frame's grab takes
    // too, TestDecoderMemory): slice threads for its decoder where its stream allows them, with
    // fewer and fewer encoder threads; then fewer encoder threads with the decoder's that keep up.
    void aJobGivesWayDownTheLadder_data()
    {
        using Threads = CodecJob::Threads;
        QTest::addColumn<bool>("slices");
        QTest::addColumn<QList<Threads>>("ladder");
        const auto frames = [](int encoder, int decoder) { return Threads { encoder, { decoder, false } }; };
        const auto slices = [](int encoder, int decoder) { return Threads { encoder, { decoder, true } }; };
        QTest::newRow("frame threads")
            << false << QList { frames(4, 3), frames(3, 2), frames(2, 2), frames(1, 1) };
        QTest::newRow("slice threads") << true
                                       << QList { frames(4, 3), slices(4, 3), slices(3, 3), slices(2, 3),
                                              slices(1, 3), frames(3, 2), frames(2, 2), frames(1, 1) };
    }
    void aJobGivesWayDownTheLadder()
    {
        QFETCH(bool, slices);
        QFETCH(QList<CodecJob::Threads>, ladder);
        QCOMPARE(CodecJob::choices(CodecJob::Threads::forEncoder(4), slices), ladder);
        QCOMPARE(CodecJob::choices(CodecJob::Threads::forEncoder(1), slices), QList { CodecJob::Threads() });
    }

    // A job tells its caller once its threads are settled with their memory, before its work is
    // handed to a codec thread, so that whatever asks for memory after that cannot take what its
    // further threads are paid from: at once when the memory is free; only once it is granted
    // when other work holds it; and at once, holding nothing, when it has to wait for a turn.
    void aJobTellsWhenItsThreadsAreSettled_data()
    {
        QTest::addColumn<bool>("memoryTaken");
        QTest::addColumn<bool>("turnsTaken");
        QTest::newRow("memory and a turn free") << false << false;
        QTest::newRow("memory taken") << true << false;
        QTest::newRow("every turn taken") << false << true;
    }
    void aJobTellsWhenItsThreadsAreSettled()
    {
        QFETCH(bool, memoryTaken);
        QFETCH(bool, turnsTaken);
        MediaPool media(100);
        const MediaBudget memory = media.memory();
        std::optional<MediaBudget::Share> other;
        if (memoryTaken)
            other = TaskRunner::run(memory.take(100, MediaBudget::Turn::person));
        std::vector<MediaTurns::Turn> turns;
        for (int i = 0; turnsTaken && i < CodecJob::maxRunning(); ++i)
            turns.push_back(TaskRunner::run(media.codecTurns().take()));
        const CodecJob job(media);
        // 30 with one encoder thread, 10 a further one.
        CodecJob::Bytes bytes = [](CodecJob::Threads threads) { return 20 + 10 * qint64(threads.encoder); };
        std::atomic<bool> started { false };
        auto work = [&started](CodecJob::Threads threads) {
            started = true;
            return threads;
        };
        int told = 0;
        bool startedWhenTold = false;
        qint64 heldWhenTold = -1;
        CodecJob::Settled settled = [&] {
            ++told;
            startedWhenTold = started;
            heldWhenTold = memory.held() - (other ? other->bytes() : 0);
        };
        QCoro::Task<CodecJob::Threads> running = job.run(std::move(work), bytes, {}, false, settled);
        if (memoryTaken) {
            QCOMPARE(told, 0);
            other.reset();
        }
        if (turnsTaken) {
            QCOMPARE(told, 1);
            QCOMPARE(heldWhenTold, 0);
            turns.clear();
        }
        const CodecJob::Threads given = TaskRunner::run(std::move(running));
        QCOMPARE(told, 1);
        QVERIFY(!startedWhenTold);
        if (!turnsTaken)
            QCOMPARE(heldWhenTold, bytes(given));
        // Alone with the memory free, it takes the threads planned for it.
        QCOMPARE(given, CodecJob::threadsFor(1, 0, 0, cores(), CodecJob::maxRunning(), { 100, 30, 10 }));
        QCOMPARE(memory.held(), 0);
    }

    // A job's further threads wait for no share that goes after it: photos' still clips waiting in
    // the last turn for memory leave it the threads the free memory pays for; a waiting job's
    // memory, which it could hold up, does not.
    void aJobsFurtherThreadsWaitOnlyForEarlierShares_data()
    {
        QTest::addColumn<int>("waiting"); // the turn of the share that waits
        QTest::addColumn<int>("encoder");
        QTest::newRow("a photo's clip") << int(MediaBudget::Turn::last) << 2;
        QTest::newRow("another job") << int(MediaBudget::Turn::background) << 1;
    }
    void aJobsFurtherThreadsWaitOnlyForEarlierShares()
    {
        QFETCH(int, waiting);
        QFETCH(int, encoder);
        if (cores() < 2)
            QSKIP("one core gives one thread whatever the memory");
        MediaPool media(100);
        const MediaBudget memory = media.memory();
        auto other = std::make_unique<MediaBudget::Share>(
            TaskRunner::run(memory.take(60, MediaBudget::Turn::background)));
        // 50 do not fit beside the other's 60: they wait.
        auto waiter = std::make_shared<std::optional<MediaBudget::Share>>();
        auto wait = [](MediaBudget budget, MediaBudget::Turn turn,
                        std::shared_ptr<std::optional<MediaBudget::Share>> held) -> QCoro::Task<> {
            held->emplace(co_await budget.take(50, turn));
        };
        QCoro::Task<> waited = wait(memory, MediaBudget::Turn(waiting), waiter);
        QVERIFY(memory.isWaitedFor());
        const CodecJob job(media);
        // 30 with one encoder thread, 10 a further one: one further thread's memory is free.
        CodecJob::Bytes bytes = [](CodecJob::Threads threads) { return 20 + 10 * qint64(threads.encoder); };
        QCOMPARE(threadsGiven(job, bytes).encoder, encoder);
        other.reset();
        TaskRunner::run(std::move(waited));
        QVERIFY(*waiter);
    }

    // Freed memory goes back once the pool has been idle for a while, not after every piece of
    // work: a sampling run hands over one frame after another.
    void memoryIsGivenBackOnceThePoolIsIdle()
    {
        using Clock = std::chrono::steady_clock;
        MediaPool media;
        std::atomic<int> calls { 0 };
        std::atomic<Clock::rep> calledAt { 0 };
        media.setIdleHook([&] {
            calledAt = Clock::now().time_since_epoch().count();
            ++calls;
        });

        // Work that ends while other work still runs leaves the pool busy.
        QSemaphore gate;
        auto waiting = [&gate] { gate.acquire(); };
        QCoro::Task<> longer = media.run(std::move(waiting));
        TaskRunner::run(media.run([] {}));
        const CodecJob job(media);
        auto nothing = [](CodecJob::Threads) {};
        TaskRunner::run(job.run(std::move(nothing), lightJob));
        QTest::qWait(100);
        QCOMPARE(calls.load(), 0);

        // Pieces of work one after another: the hook runs once, a while after the last ended.
        gate.release();
        TaskRunner::run(std::move(longer));
        Clock::time_point lastEnded;
        for (int i = 0; i < 5; ++i)
            lastEnded = TaskRunner::run(media.run([] { return Clock::now(); }));
        QTRY_COMPARE_WITH_TIMEOUT(calls.load(), 1, 30'000);
        const auto idle = Clock::time_point(Clock::duration(calledAt.load())) - lastEnded;
        // A coarse timer may fire up to a twentieth early.
        QVERIFY(idle >= std::chrono::milliseconds(MediaPool::IDLE_MS * 9 / 10));

        // And again after the next piece of work.
        TaskRunner::run(media.run([] { return 7; }));
        QTRY_COMPARE_WITH_TIMEOUT(calls.load(), 2, 30'000);
    }

    // A closed pool drops what is queued, ending its runs as called off, lets what runs end and
    // refuses new work.
    void aClosedPoolRefusesWork()
    {
        MediaPool media;
        media.pool()->setMaxThreadCount(1);
        QSemaphore gate;
        std::atomic<int> ran { 0 };
        auto waiting = [&] {
            gate.tryAcquire(1, 30'000);
            ++ran;
        };
        QCoro::Task<> running = media.run(std::move(waiting));
        // Lets the running work end once this one has gone unrun.
        auto queued
            = [&ran, ending = std::shared_ptr<void>(nullptr, [&gate](void*) { gate.release(); })] { ++ran; };
        QCoro::Task<> dropped = media.run(std::move(queued));
        media.close();
        QCOMPARE(ran.load(), 1);
        // The dropped work's run ends too, as called off, rather than waiting for good.
        QVERIFY_THROWS_EXCEPTION(Cancellation::Cancelled, TaskRunner::run(std::move(dropped), 30'000));
        TaskRunner::run(std::move(running));
        QVERIFY_THROWS_EXCEPTION(Cancellation::Cancelled, TaskRunner::run(media.run([] { return 1; })));
    }
};

QTEST_GUILESS_MAIN(TestCodecJob)
#include "TestCodecJob.moc"
