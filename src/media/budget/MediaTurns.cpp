#include "media/budget/MediaTurns.h"

#include "media/budget/QueueWait.h"

#include <QFuture>
#include <QPromise>
#include <algorithm>
#include <list>
#include <mutex>
#include <qcoro/qcorofuture.h>
#include <utility>
#include <vector>

struct MediaTurns::Turn::State {
    struct Waiter {
        QPromise<void> promise;
        // Set under the lock when it leaves the queue: granted, or dropped.
        bool granted = false;
    };
    using Waiters = std::vector<std::shared_ptr<Waiter>>;

    explicit State(int count)
        : count(std::max(1, count))
    {
    }

    static void wake(Waiters& due)
    {
        for (const std::shared_ptr<Waiter>& waiter : due)
            waiter->promise.finish();
    }

    void give()
    {
        std::shared_ptr<Waiter> next;
        {
            const std::lock_guard lock(mutex);
            if (waiting.empty()) {
                --taken;
                return;
            }
            // The turn passes straight to the first in line.
            next = waiting.front();
            waiting.pop_front();
            next->granted = true;
        }
        next->promise.finish();
    }

    void drop(const std::shared_ptr<Waiter>& waiter)
    {
        {
            const std::lock_guard lock(mutex);
            const auto found = std::find(waiting.begin(), waiting.end(), waiter);
            if (found == waiting.end())
                return; // granted already, or dropped by close()
            waiting.erase(found);
        }
        waiter->promise.finish();
    }

    const int count;
    bool closed = false;
    std::mutex mutex;
    int taken = 0;
    std::list<std::shared_ptr<Waiter>> waiting;
};

MediaTurns::Turn::Turn(std::shared_ptr<State> state)
    : m_state(std::move(state))
{
}

MediaTurns::Turn::~Turn()
{
    release();
}

MediaTurns::Turn::Turn(Turn&& other) noexcept
    : m_state(std::move(other.m_state))
{
}

MediaTurns::Turn& MediaTurns::Turn::operator=(Turn&& other) noexcept
{
    if (this != &other) {
        release();
        m_state = std::move(other.m_state);
    }
    return *this;
}

void MediaTurns::Turn::release()
{
    if (const std::shared_ptr<State> state = std::exchange(m_state, nullptr))
        state->give();
}

MediaTurns::MediaTurns(int count)
    : m_state(std::make_shared<Turn::State>(count))
{
}

int MediaTurns::count() const
{
    return m_state->count;
}

int MediaTurns::taken() const
{
    const std::lock_guard lock(m_state->mutex);
    return m_state->taken;
}

QCoro::Task<MediaTurns::Turn> MediaTurns::take(Cancellation calledOff) const
{
    // The turns' state, not this handle: the handle may go while the take waits.
    const std::shared_ptr<Turn::State> state = m_state;
    calledOff.check();
    using Waiter = Turn::State::Waiter;
    std::shared_ptr<Waiter> waiter;
    {
        const std::lock_guard lock(state->mutex);
        if (state->closed)
            throw Cancellation::Cancelled();
        if (state->taken < state->count && state->waiting.empty()) {
            ++state->taken;
        } else {
            waiter = std::make_shared<Waiter>();
            waiter->promise.start();
            state->waiting.push_back(waiter);
        }
    }
    if (!waiter)
        co_return Turn(state);

    const bool granted = co_await QueueWait::granted(state, waiter, std::move(calledOff));
    // Made first, so that a turn granted just as the wait was called off goes back.
    Turn turn = granted ? Turn(state) : Turn();
    if (!granted)
        throw Cancellation::Cancelled();
    co_return turn;
}

void MediaTurns::close() const
{
    QueueWait::close(*m_state);
}
