#pragma once

#include "library/Cancellation.h"

#include <QFuture>
#include <memory>
#include <mutex>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

// The two halves that the queues of media work (its memory, its turns) share: a place waited for
// without holding a thread, and the closing that ends every wait. `State` has a `mutex`, a list
// `waiting` of `std::shared_ptr<Waiter>`, a flag `closed`, `drop(waiter)` (takes a waiter out of
// the queue and finishes its promise) and `wake(waiters)`; a `Waiter` has a `QPromise<void>
// promise`, finished when it leaves the queue, and a flag `granted`, set under the lock.
namespace QueueWait {

// Waits until `waiter` leaves the queue of `state`; called off meanwhile, it leaves at once.
// Yields whether it was granted its place.
template <typename State, typename Waiter>
QCoro::Task<bool> granted(
    std::shared_ptr<State> state, std::shared_ptr<Waiter> waiter, Cancellation calledOff)
{
    const QFuture<void> left = waiter->promise.future();
    {
        const Cancellation::Subscription leave
            = calledOff.whenCancelled([state, waiter] { state->drop(waiter); });
        co_await qCoro(left).waitForFinished();
    }
    const std::lock_guard lock(state->mutex);
    co_return waiter->granted;
}

// Ends every wait of `state`, ungranted, and marks it closed, so that it refuses every later take.
template <typename State> void close(State& state)
{
    typename State::Waiters due;
    {
        const std::lock_guard lock(state.mutex);
        state.closed = true;
        due.assign(state.waiting.begin(), state.waiting.end());
        state.waiting.clear();
    }
    State::wake(due);
}

} // namespace QueueWait
