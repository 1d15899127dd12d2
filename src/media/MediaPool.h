#pragma once

#include <QThreadPool>
#include <QUnhandledException>
#include <QtConcurrent/QtConcurrentRun>
#include <exception>
#include <functional>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>
#include <type_traits>

// The threads that do the media work (decoding, scaling, encoding, file writing): one pool of
// as many threads as the machine has cores, apart from Qt's global pool. Coroutines hand work
// to it and wait without blocking their own thread.
//
// Once no work handed over here is left, the memory the finished work freed is given back to the
// system: the allocator keeps freed memory for the threads that used it, hundreds of megabytes
// after a batch of clips, which would otherwise stay with the app for as long as it runs.
class MediaPool {
public:
    MediaPool() = delete;

    static QThreadPool* pool();

    // Runs `work` on the pool; the task yields what it returns or throws what it throws.
    //
    // Pass a named lambda: `auto work = [=] { ... }; co_await MediaPool::run(std::move(work));`.
    // g++ 12 copies a lambda (or any aggregate) made as a temporary inside a co_await expression
    // bit for bit and destroys both copies, so a capturing lambda written inside the co_await
    // releases its captures twice.
    template <typename Work> static QCoro::Task<std::invoke_result_t<std::decay_t<Work>>> run(Work&& work)
    {
        return runOn(pool(), std::forward<Work>(work));
    }

    // run() on other threads than the pool's (CodecJob's), counted as media work all the same.
    template <typename Work>
    static QCoro::Task<std::invoke_result_t<std::decay_t<Work>>> runOn(QThreadPool* threads, Work&& work)
    {
        using Result = std::invoke_result_t<std::decay_t<Work>>;
        begin();
        auto counted = [work = std::forward<Work>(work)]() mutable -> Result {
            const Ending ending;
            return work();
        };
        return result(QtConcurrent::run(threads, std::move(counted)));
    }

    // The own threads an encoder or decoder should use in one of `jobs` jobs that run at the
    // same time, so that together they keep every core busy without crowding it.
    static int threadsPerJob(int jobs);

    // What runs, on a pool thread, each time the last piece of work handed to run() or runOn()
    // has ended and no other is waiting; by default it returns freed memory to the system. A null
    // hook restores the default. For tests.
    static void setIdleHook(std::function<void()> hook);

private:
    // Counts the work handed over but not yet ended.
    static void begin();
    static void end();
    struct Ending {
        Ending() = default;
        Ending(const Ending&) = delete;
        Ending& operator=(const Ending&) = delete;
        ~Ending() { end(); }
    };

    template <typename T> static QCoro::Task<T> result(QFuture<T> future)
    {
        try {
            co_return co_await future;
        } catch (const QUnhandledException& wrapped) {
            // QtConcurrent wraps every exception that is not a QException.
            if (wrapped.exception())
                std::rethrow_exception(wrapped.exception());
            throw;
        }
    }
};
