#pragma once

#include "library/Cancellation.h"

#include <QPromise>
#include <QtGlobal>
#include <atomic>
#include <list>
#include <memory>
#include <mutex>
#include <qcoro/qcorotask.h>
#include <vector>

// The line that media work waits in, without holding a thread, for what it takes before it runs:
// its memory (MediaBudget) and its turn (MediaTurns) wait alike and end alike, called off or
// closed; only whom each lets go differs, its grant(). A waiter asks for an amount (bytes, or one
// turn) in a rank (the budget's turns: a person's, the background's, the last) and stands behind
// those of its rank, before those of later ranks. It leaves the line granted, or ungranted when
// its wait is called off or the line closed. Asked and waited for on the main thread; given back
// on any thread.
class WaitQueue {
public:
    struct Waiter {
        qint64 amount = 0;
        int rank = 0;
        // Finished when it leaves the line.
        QPromise<void> promise;
        // Set under the lock as it leaves the line: granted, or not (called off, closed).
        bool granted = false;
    };
    using Waiters = std::vector<std::shared_ptr<Waiter>>;

    WaitQueue() = default;
    virtual ~WaitQueue() = default;
    WaitQueue(const WaitQueue&) = delete;
    WaitQueue& operator=(const WaitQueue&) = delete;

    // A place in line for `amount` in `rank`, let go at once where grant() lets it go. Throws
    // Cancellation::Cancelled once the line is closed.
    std::shared_ptr<Waiter> ask(qint64 amount, int rank);
    // Waits until `waiter` (from ask()) leaves the line of `queue`; called off meanwhile, it leaves
    // at once. Yields whether it was granted. Pass a named pointer (see MediaPool::run).
    static QCoro::Task<bool> granted(
        std::shared_ptr<WaitQueue> queue, std::shared_ptr<Waiter> waiter, Cancellation calledOff);

    // Ends every wait, ungranted, and refuses every later ask.
    void close();
    bool isClosed() const { return m_closed.load(); }

    // Guards the line and what the owner counts beside it (the bytes held, the turns taken).
    std::mutex mutex;
    // Under the lock: who waits, first in line first.
    std::list<std::shared_ptr<Waiter>> waiting;

protected:
    // Under the lock: lets go, by the owner's rule, the waiters that may go now (taking what they
    // asked for, marking them granted and taking them out of line); yields them, to be woken once
    // the lock is let go.
    virtual Waiters grant() = 0;
    // Finishes the waits of those that left the line. Outside the lock.
    static void wake(const Waiters& due);

private:
    // Takes `waiter` out of line ungranted (its wait was called off), unless it left already; its
    // place may let others go.
    void drop(const std::shared_ptr<Waiter>& waiter);

    std::atomic<bool> m_closed = false;
};
