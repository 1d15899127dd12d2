/*
 * Keeps a ranked line of waiters and reports each one's outcome through a promise. ask() places a
 * waiter and may grant it at once, granted() awaits its promise, and drop() or close() end waits
 * ungranted. The line changes only under mutex, and wake() finishes promises after the lock is let
 * go.
 */
#include "media/budget/WaitQueue.h"

#include <QFuture>
#include <algorithm>
#include <qcoro/qcorofuture.h>

std::shared_ptr<WaitQueue::Waiter> WaitQueue::ask(qint64 amount, int rank)
{
    auto waiter = std::make_shared<Waiter>();
    waiter->amount = amount;
    waiter->rank = rank;
    waiter->promise.start();
    Waiters due;
    {
        const std::lock_guard lock(mutex);
        if (m_closed)
            throw Cancellation::Cancelled();
        // The first waiter of a later rank marks the place, so a new waiter stands behind every
        // earlier one of its own rank.
        const auto place = std::find_if(waiting.begin(), waiting.end(),
            [rank](const std::shared_ptr<Waiter>& other) { return other->rank > rank; });
        waiting.insert(place, waiter);
        // Those in line before it could not go; it may (one of them would have gone already).
        due = grant();
    }
    wake(due);
    return waiter;
}

QCoro::Task<bool> WaitQueue::granted(
    std::shared_ptr<WaitQueue> queue, std::shared_ptr<Waiter> waiter, Cancellation calledOff)
{
    const QFuture<void> left = waiter->promise.future();
    {
        // Capturing both pointers keeps the queue and the waiter alive for the callback, and the
        // subscription is held only while waiting.
        const Cancellation::Subscription leave
            = calledOff.whenCancelled([queue, waiter] { queue->drop(waiter); });
        co_await qCoro(left).waitForFinished();
    }
    // The lock orders this read after the write made under it, possibly on another thread.
    const std::lock_guard lock(queue->mutex);
    co_return waiter->granted;
}

void WaitQueue::close()
{
    Waiters due;
    {
        const std::lock_guard lock(mutex);
        m_closed = true;
        due.assign(waiting.begin(), waiting.end());
        waiting.clear();
    }
    wake(due);
}

void WaitQueue::wake(const Waiters& due)
{
    for (const std::shared_ptr<Waiter>& waiter : due)
        waiter->promise.finish();
}

void WaitQueue::drop(const std::shared_ptr<Waiter>& waiter)
{
    Waiters due;
    {
        const std::lock_guard lock(mutex);
        const auto found = std::find(waiting.begin(), waiting.end(), waiter);
        if (found == waiting.end())
            return; // granted already, or dropped by close()
        waiting.erase(found);
        // The dropped waiter is woken too, so that its own wait ends, ungranted.
        due.push_back(waiter);
        // A share of an earlier turn leaving may let later ones go.
        const Waiters granted = grant();
        due.insert(due.end(), granted.begin(), granted.end());
    }
    wake(due);
}
