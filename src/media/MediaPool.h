#pragma once

#include <QThreadPool>
#include <QUnhandledException>
#include <QtConcurrent/QtConcurrentRun>
#include <exception>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>
#include <type_traits>

// The threads that do the media work (decoding, scaling, encoding, file writing): one pool of
// as many threads as the machine has cores, apart from Qt's global pool. Coroutines hand work
// to it and wait without blocking their own thread.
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
        return result(QtConcurrent::run(pool(), std::forward<Work>(work)));
    }

    // The own threads an encoder or decoder should use in one of `jobs` jobs that run at the
    // same time, so that together they keep every core busy without crowding it.
    static int threadsPerJob(int jobs);

private:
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
