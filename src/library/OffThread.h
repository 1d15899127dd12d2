#pragma once

#include "library/Cancellation.h"

#include <QCoreApplication>
#include <QFutureWatcher>
#include <QPointer>
#include <QPromise>
#include <QThreadPool>
#include <QUnhandledException>
#include <QtConcurrent/QtConcurrentRun>
#include <exception>
#include <optional>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>
#include <type_traits>
#include <utility>

// Work that runs on a pool and hands its result back to the main thread: `deliver` runs there
// with what `work` returned, in a later turn of the main event loop, and only if `receiver` (a
// main-thread object) still exists by then. When the receiver is gone before the work starts, the
// work does not run at all. With no receiver the work always runs and its result is delivered
// while the application exists. Called on the main thread; `deliver` and what it holds are only
// ever called there; `work` must not throw.
//
// Every piece of work the app hands to a pool of its own goes through start(), so that its future
// ends however the work does.
class OffThread {
public:
    OffThread() = delete;

    // Queues `work` on `pool` and gives its future: the result, or the exception it threw (wrapped
    // in QUnhandledException unless it is a QException). Work the pool drops unrun (clear(), as at
    // the app's quit) finishes its future too, cancelled and without a result; a plain
    // QtConcurrent::run would leave that future unfinished for good, and whatever awaits it
    // suspended. The promise the runnable holds does it: destroyed unfinished, it cancels and
    // finishes its future.
    template <typename Work> static QFuture<std::invoke_result_t<Work&>> start(QThreadPool* pool, Work work)
    {
        using Result = std::invoke_result_t<Work&>;
        auto job = [work = std::move(work)](QPromise<Result>& promise) mutable {
            if constexpr (std::is_void_v<Result>)
                work();
            else
                promise.addResult(work());
        };
        return QtConcurrent::run(pool, std::move(job));
    }

    // Awaits a future of start() on the calling thread: yields what the work returned or throws
    // what it threw, or Cancellation::Cancelled when its pool dropped it unrun.
    template <typename T> static QCoro::Task<T> result(QFuture<T> future)
    {
        try {
            // Awaited as a future without a result: one that was dropped unrun has none to give.
            const QFuture<void> finished(future);
            co_await qCoro(finished).waitForFinished(); // throws what the work threw
        } catch (const QUnhandledException& wrapped) {
            // QtConcurrent wraps every exception that is not a QException.
            if (wrapped.exception())
                std::rethrow_exception(wrapped.exception());
            throw;
        }
        // Cancelled without an exception: the pool dropped the work.
        if (future.isCanceled())
            throw Cancellation::Cancelled();
        if constexpr (!std::is_void_v<T>)
            co_return future.takeResult();
    }

    template <typename Work, typename Deliver>
    static void run(QThreadPool* pool, QObject* receiver, Work work, Deliver deliver)
    {
        QCoreApplication* app = QCoreApplication::instance();
        if (!app)
            return; // no main thread to deliver to
        using Result = std::invoke_result_t<Work&>;
        using Outcome = std::optional<Result>;
        const bool bound = receiver != nullptr;
        // The result comes back through a watcher that lives on the main thread beside the
        // receiver (or the application) and goes with it. The pooled thread only reports into the
        // future, which hands over to the watcher under the future's own lock, so it never touches
        // an object that may be gone meanwhile.
        auto* watcher = new QFutureWatcher<Outcome>(bound ? receiver : app);
        auto job = [bound, guard = QPointer<QObject>(receiver), work = std::move(work)]() mutable -> Outcome {
            if (bound && guard.isNull())
                return std::nullopt;
            return work();
        };
        auto handOver = [watcher, deliver = std::move(deliver)]() mutable {
            watcher->deleteLater();
            QFuture<Outcome> future = watcher->future();
            if (future.isCanceled() || future.resultCount() < 1)
                return; // never ran (its pool dropped it)
            Outcome outcome = future.takeResult();
            if (outcome)
                deliver(std::move(*outcome));
        };
        QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, std::move(handOver));
        watcher->setFuture(start(pool, std::move(job)));
    }
};
