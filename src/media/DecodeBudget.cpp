#include "media/DecodeBudget.h"

#include <QFuture>
#include <QPromise>
#include <algorithm>
#include <atomic>
#include <list>
#include <mutex>
#include <qcoro/qcorofuture.h>
#include <stdexcept>
#include <utility>
#include <vector>

struct DecodeBudget::Share::State {
    struct Waiter {
        qint64 bytes = 0;
        Turn turn = Turn::background;
        QPromise<void> promise;
        // Set under the lock when it leaves the queue: granted, or dropped.
        bool granted = false;
    };
    using Waiters = std::vector<std::shared_ptr<Waiter>>;

    explicit State(qint64 total)
        : total(total)
    {
    }

    // Under the lock: whether a new ask of `bytes` goes at once: it fits, and no person's decode
    // waits (a background one that waits does not fit, so it would not go first anyway).
    bool goesAtOnce(qint64 bytes) const
    {
        const bool personWaits = std::any_of(waiting.begin(), waiting.end(),
            [](const std::shared_ptr<Waiter>& waiter) { return waiter->turn == Turn::person; });
        return !personWaits && held + bytes <= total;
    }

    // Under the lock: queues `waiter` behind the others of its turn.
    void queue(const std::shared_ptr<Waiter>& waiter)
    {
        auto place = waiting.end();
        if (waiter->turn == Turn::person) {
            place = std::find_if(waiting.begin(), waiting.end(),
                [](const std::shared_ptr<Waiter>& other) { return other->turn == Turn::background; });
        }
        waiting.insert(place, waiter);
    }

    // Under the lock: hands the free bytes out in order; yields the waiters to wake.
    Waiters grant()
    {
        Waiters due;
        for (auto it = waiting.begin(); it != waiting.end();) {
            const std::shared_ptr<Waiter>& waiter = *it;
            if (held + waiter->bytes <= total) {
                held += waiter->bytes;
                waiter->granted = true;
                due.push_back(waiter);
                it = waiting.erase(it);
                continue;
            }
            if (waiter->turn == Turn::person)
                break; // nothing goes before a person's decode
            ++it;
        }
        return due;
    }

    static void wake(Waiters& due)
    {
        for (const std::shared_ptr<Waiter>& waiter : due)
            waiter->promise.finish();
    }

    void give(qint64 bytes)
    {
        Waiters due;
        {
            const std::lock_guard lock(mutex);
            held -= bytes;
            due = grant();
        }
        wake(due);
    }

    void drop(const std::shared_ptr<Waiter>& waiter)
    {
        Waiters due;
        {
            const std::lock_guard lock(mutex);
            const auto found = std::find(waiting.begin(), waiting.end(), waiter);
            if (found == waiting.end())
                return; // granted already, or dropped by close()
            waiting.erase(found);
            due.push_back(waiter);
            // A person's decode leaving may let background ones go.
            Waiters granted = grant();
            due.insert(due.end(), granted.begin(), granted.end());
        }
        wake(due);
    }

    const qint64 total;
    std::atomic<bool> closed = false;
    std::mutex mutex;
    qint64 held = 0;
    std::list<std::shared_ptr<Waiter>> waiting;
};

DecodeBudget::Share::Share(std::shared_ptr<State> state, qint64 bytes)
    : m_state(std::move(state))
    , m_bytes(bytes)
{
}

DecodeBudget::Share::~Share()
{
    release();
}

DecodeBudget::Share::Share(Share&& other) noexcept
    : m_state(std::move(other.m_state))
    , m_bytes(std::exchange(other.m_bytes, 0))
{
}

DecodeBudget::Share& DecodeBudget::Share::operator=(Share&& other) noexcept
{
    if (this != &other) {
        release();
        m_state = std::move(other.m_state);
        m_bytes = std::exchange(other.m_bytes, 0);
    }
    return *this;
}

bool DecodeBudget::Share::stopped() const
{
    return m_state && m_state->closed.load();
}

void DecodeBudget::Share::release()
{
    if (m_state && m_bytes > 0)
        m_state->give(m_bytes);
    m_bytes = 0;
}

DecodeBudget::DecodeBudget(qint64 bytes)
    : m_state(std::make_shared<Share::State>(bytes))
{
}

qint64 DecodeBudget::total() const
{
    return m_state->total;
}

qint64 DecodeBudget::held() const
{
    const std::lock_guard lock(m_state->mutex);
    return m_state->held;
}

bool DecodeBudget::isClosed() const
{
    return m_state->closed.load();
}

QCoro::Task<DecodeBudget::Share> DecodeBudget::take(qint64 bytes, Turn turn, Cancellation calledOff) const
{
    // The budget's state, not this handle: the handle may go while the take waits.
    const std::shared_ptr<Share::State> state = m_state;
    bytes = std::max<qint64>(bytes, 0);
    if (bytes > state->total)
        throw std::invalid_argument("a decode needs more memory than the whole budget");
    calledOff.check();
    using Waiter = Share::State::Waiter;
    std::shared_ptr<Waiter> waiter;
    {
        const std::lock_guard lock(state->mutex);
        if (state->closed)
            throw Cancellation::Cancelled();
        if (state->goesAtOnce(bytes)) {
            state->held += bytes;
        } else {
            waiter = std::make_shared<Waiter>();
            waiter->bytes = bytes;
            waiter->turn = turn;
            waiter->promise.start();
            state->queue(waiter);
        }
    }
    if (!waiter)
        co_return Share(state, bytes);

    const QFuture<void> turnCome = waiter->promise.future();
    {
        const Cancellation::Subscription leave
            = calledOff.whenCancelled([state, waiter] { state->drop(waiter); });
        co_await qCoro(turnCome).waitForFinished();
    }
    bool granted = false;
    {
        const std::lock_guard lock(state->mutex);
        granted = waiter->granted;
    }
    // Made first, so that bytes granted just as the wait was called off go back.
    Share share(state, granted ? bytes : 0);
    if (!granted)
        throw Cancellation::Cancelled();
    co_return share;
}

void DecodeBudget::close() const
{
    Share::State::Waiters due;
    {
        const std::lock_guard lock(m_state->mutex);
        m_state->closed = true;
        due.assign(m_state->waiting.begin(), m_state->waiting.end());
        m_state->waiting.clear();
    }
    Share::State::wake(due);
}
