#pragma once

#include "library/Cancellation.h"
#include "library/OffThread.h"
#include "media/budget/MediaBudget.h"
#include "media/budget/MediaLengths.h"
#include "media/budget/MediaTurns.h"
#include "media/read/InputFile.h"

#include <QThreadPool>
#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>
#include <type_traits>

class QTimer;

// The threads that do the media work (decoding, scaling, encoding, file writing): one pool of
// as many threads as the machine has cores, apart from Qt's global pool, and the threads of the
// codec jobs (CodecJob). Coroutines hand work to it and wait without blocking their own thread.
// It also keeps the memory budget that all media work takes its memory from (the still cache
// shares it), the turns of the codec jobs and of the photos made into clips, and the lengths of
// the files that only reading them through tells (MediaLengths). The application's owner makes
// one; its destruction, or close(), drops the work still queued, stops the reads under way and
// waits for the work under way.
//
// Once no work handed over here is left for about a second, the memory the finished work freed
// is given back to the system (FreedMemory): the allocator keeps freed memory for the threads that
// used it, hundreds of megabytes after a batch of clips, which would otherwise stay with the app
// for as long as it runs. Made and destroyed on the main thread.
class MediaPool {
public:
    // How long the pool stays idle before its freed memory goes back.
    static constexpr int IDLE_MS = 1000;

    // A pool whose media work shares `memoryBytes`.
    explicit MediaPool(qint64 memoryBytes = MediaBudget::DEFAULT_BYTES);
    ~MediaPool();
    MediaPool(const MediaPool&) = delete;
    MediaPool& operator=(const MediaPool&) = delete;

    QThreadPool* pool() { return &m_threads; }
    // The threads the codec jobs run on, at most CodecJob::maxRunning() at once.
    QThreadPool* codecThreads() { return &m_codecThreads; }
    // The budget all media work takes its memory from; a handle to the one budget.
    MediaBudget memory() const { return m_memory; }
    // The turns of the codec jobs: CodecJob::maxRunning() of them, one a job.
    MediaTurns codecTurns() const { return m_codecTurns; }
    // The turns of the photos made into clips, each held from the photo's decode to its clip's
    // end: as many as there are codec turns, so that however many photos a batch has, no more of
    // them hold memory at once (decoded and encoded on the pool, apart from the codec jobs).
    MediaTurns pictureTurns() const { return m_pictureTurns; }
    // The lengths measured by reading files through, each file once in the run.
    MediaLengths& lengths() { return *m_lengths; }
    // What a read of media work that `work` calls off answers to (InputFile::Control): it stops
    // once `work` is cancelled or the pool is closed (its budget: the app's quit), and it takes
    // and keeps measured lengths in lengths(). Safe to use on any thread.
    InputFile::Control reading(const Cancellation& work = {}) const;

    // Runs `work` on the pool; the task yields what it returns or throws what it throws, or
    // Cancellation::Cancelled once the pool is closed, also when the work was queued and is
    // dropped unrun by close().
    //
    // Pass a named lambda: `auto work = [=] { ... }; co_await media.run(std::move(work));`.
    // g++ 12 copies a lambda (or any aggregate) made as a temporary inside a co_await expression
    // bit for bit and destroys both copies, so a capturing lambda written inside the co_await
    // releases its captures twice.
    template <typename Work> QCoro::Task<std::invoke_result_t<std::decay_t<Work>>> run(Work&& work)
    {
        return runOn(pool(), std::forward<Work>(work));
    }

    // Hands `work` to the pool without awaiting it, counted as run() counts it: it runs, or it is
    // destroyed unrun when the pool is closed (also at once, when it is closed already). For work
    // that tells its own end (MediaLengths); `work` must not throw.
    template <typename Work> void post(Work work)
    {
        if (m_closed)
            return;
        begin();
        auto counted = [work = std::move(work), ending = Ending(m_state)]() mutable {
            const Ending ended = std::move(ending);
            work();
        };
        OffThread::start(pool(), std::move(counted));
    }

    // run() on other threads than the pool's (the codec jobs'), counted as media work all the same.
    template <typename Work>
    QCoro::Task<std::invoke_result_t<std::decay_t<Work>>> runOn(QThreadPool* threads, Work&& work)
    {
        using Result = std::invoke_result_t<std::decay_t<Work>>;
        if (m_closed)
            return refused<Result>();
        begin();
        auto counted = [work = std::forward<Work>(work), ending = Ending(m_state)]() mutable -> Result {
            const Ending ended = std::move(ending);
            return work();
        };
        return OffThread::result(OffThread::start(threads, std::move(counted)));
    }

    // The own threads an encoder or decoder should use in one of `jobs` jobs that run at the
    // same time, so that together they keep every core busy without crowding it.
    static int threadsPerJob(int jobs);

    // What runs, on a pool thread, each time the pool has been idle for IDLE_MS after the last
    // piece of work handed to run() or runOn() ended; by default it returns freed memory to the
    // system. A null hook restores the default. For tests.
    void setIdleHook(std::function<void()> hook);

    // Drops the work still queued, waits for the work under way and refuses any more: the dropped
    // work, and what is handed over afterwards, throws Cancellation::Cancelled. The memory budget
    // and the turns are closed first, so that no work waits for them, the decodes under way stop
    // at their next row and every read handed reading() stops at once. For the app's quit.
    void close();

private:
    struct State;

    // Counts the work handed over but not yet ended. Moved along with the work; the last of its
    // moves that holds the state ends it (also when the work is dropped unrun).
    class Ending {
    public:
        explicit Ending(std::shared_ptr<State> state)
            : m_state(std::move(state))
        {
        }
        Ending(Ending&& other) noexcept = default;
        Ending& operator=(Ending&&) = delete;
        Ending(const Ending&) = delete;
        Ending& operator=(const Ending&) = delete;
        ~Ending();

    private:
        std::shared_ptr<State> m_state;
    };

    void begin();

    template <typename T> static QCoro::Task<T> refused()
    {
        throw Cancellation::Cancelled();
        co_return T();
    }

    QThreadPool m_threads;
    QThreadPool m_codecThreads;
    MediaBudget m_memory;
    MediaTurns m_codecTurns;
    MediaTurns m_pictureTurns;
    std::unique_ptr<MediaLengths> m_lengths;
    std::shared_ptr<State> m_state;
    std::unique_ptr<QTimer> m_idle;
    bool m_closed = false;
};
