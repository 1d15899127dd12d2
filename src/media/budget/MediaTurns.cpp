#include "media/budget/MediaTurns.h"

#include "media/budget/WaitQueue.h"

#include <algorithm>
#include <mutex>
#include <utility>

struct MediaTurns::Turn::State : WaitQueue {
    explicit State(int count)
        : count(std::max(1, count))
    {
    }

    // Under the lock: hands the free turns to the first in line.
    Waiters grant() override
    {
        Waiters due;
        while (taken < count && !waiting.empty()) {
            const std::shared_ptr<Waiter> next = waiting.front();
            waiting.pop_front();
            next->granted = true;
            ++taken;
            due.push_back(next);
        }
        return due;
    }

    void give()
    {
        Waiters due;
        {
            const std::lock_guard lock(mutex);
            --taken;
            // The turn passes straight to the first in line.
            due = grant();
        }
        wake(due);
    }

    const int count;
    int taken = 0;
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
    const std::shared_ptr<WaitQueue::Waiter> waiter = state->ask(1, 0);
    const std::shared_ptr<WaitQueue> queue = state;
    const bool granted = co_await WaitQueue::granted(queue, waiter, std::move(calledOff));
    // Made first, so that a turn granted just as the wait was called off goes back.
    Turn turn = granted ? Turn(state) : Turn();
    if (!granted)
        throw Cancellation::Cancelled();
    co_return turn;
}

void MediaTurns::close() const
{
    m_state->close();
}
