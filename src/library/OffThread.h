#pragma once

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <utility>

// Work that runs on a pool and hands its result back to the main thread: `deliver` runs there
// with what `work` returned, in a later turn of the main event loop, and only if `receiver` (a
// main-thread object) still exists by then. With no receiver the result is always delivered.
// `deliver` and what it holds are only ever called on the main thread; `work` must not throw.
class OffThread {
public:
    OffThread() = delete;

    template <typename Work, typename Deliver>
    static void run(QThreadPool* pool, QObject* receiver, Work work, Deliver deliver)
    {
        QCoreApplication* app = QCoreApplication::instance();
        if (!app)
            return; // no main thread to deliver to
        const bool bound = receiver != nullptr;
        auto job = [app, bound, guard = QPointer<QObject>(receiver), work = std::move(work),
                       deliver = std::move(deliver)]() mutable {
            auto result = work();
            auto handOver = [bound, guard = std::move(guard), deliver = std::move(deliver),
                                result = std::move(result)]() mutable {
                if (bound && !guard)
                    return;
                deliver(std::move(result));
            };
            QMetaObject::invokeMethod(app, std::move(handOver), Qt::QueuedConnection);
        };
        // The future is not kept: the job reports through its queued delivery.
        (void)QtConcurrent::run(pool, std::move(job));
    }
};
