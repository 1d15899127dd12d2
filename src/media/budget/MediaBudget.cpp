#include "media/budget/MediaBudget.h"

#include "media/av/MediaError.h"
#include "media/budget/FreedMemory.h"
#include "media/budget/WaitQueue.h"

extern "C" {
#include <libavutil/error.h>
}

#include <QCoreApplication>
#include <QThread>
#include <algorithm>
#include <mutex>
#include <optional>
#include <unistd.h>
#include <utility>

namespace {
bool onMainThread()
{
    const QCoreApplication* application = QCoreApplication::instance();
    return application && QThread::currentThread() == application->thread();
}
} // namespace

struct MediaBudget::Share::State : WaitQueue {
    State(qint64 total, qint64 machine)
        : total(total)
        , machine(machine)
    {
    }

    // A share beyond the budget, whose work runs alone.
    bool alone(qint64 bytes) const { return bytes > total; }

    // Under the lock: whether `bytes` can be handed out now.
    bool fits(qint64 bytes) const { return alone(bytes) ? held == 0 : held + bytes <= total; }

    // Under the lock: hands the free bytes out in order (those in line of an earlier turn first,
    // then, within a turn, in the order asked); yields the waiters to wake.
    Waiters grant() override
    {
        Waiters due;
        bool earlierWaits = false;
        std::optional<int> current;
        for (auto it = waiting.begin(); it != waiting.end();) {
            const std::shared_ptr<Waiter>& waiter = *it;
            // Nothing goes before a share of an earlier turn that still waits (those come first
            // in line); a smaller share of its own turn may.
            if (current && waiter->rank != *current && earlierWaits)
                break;
            current = waiter->rank;
            if (fits(waiter->amount)) {
                held += waiter->amount;
                waiter->granted = true;
                due.push_back(waiter);
                it = waiting.erase(it);
                continue;
            }
            // A share that is to run alone waits for everything held to come back: nothing after
            // it goes first, or it might wait for ever.
            if (alone(waiter->amount))
                break;
            earlierWaits = true;
            ++it;
        }
        return due;
    }

    // Under the lock: whether a share of `bytes` in `turn` may take `more` besides: they are free,
    // and no share waits longer for them. Those that wait longer are the waiting shares of its
    // turn or an earlier one that could be handed out beside it as it is (not to run alone, and
    // no larger than what it leaves of the budget) and that the bytes would leave no room for.
    bool mayGrow(qint64 bytes, Turn turn, qint64 more) const
    {
        if (held + more > total)
            return false;
        const qint64 freeAfter = total - held - more;
        return std::none_of(waiting.begin(), waiting.end(), [&](const std::shared_ptr<Waiter>& waiter) {
            return waiter->rank <= static_cast<int>(turn) && !alone(waiter->amount)
                && waiter->amount <= total - bytes && waiter->amount > freeAfter;
        });
    }

    void give(qint64 bytes)
    {
        // Work waits for these bytes: what the work that held them freed goes back to the system
        // first, or the process would hold it beside what the waiting work is about to take. Not
        // on the main thread, which the person's screen needs: there the pool's idle hand-back
        // takes it.
        bool waited = false;
        {
            const std::lock_guard lock(mutex);
            waited = !waiting.empty();
        }
        if (waited && !onMainThread())
            FreedMemory::handBack();
        Waiters due;
        {
            const std::lock_guard lock(mutex);
            held -= bytes;
            due = grant();
        }
        wake(due);
    }

    const qint64 total;
    const qint64 machine;
    qint64 held = 0;
};

MediaBudget::Share::Share(std::shared_ptr<State> state, qint64 bytes, Turn turn)
    : m_state(std::move(state))
    , m_bytes(bytes)
    , m_turn(turn)
{
}

MediaBudget::Share::~Share()
{
    release();
}

MediaBudget::Share::Share(Share&& other) noexcept
    : m_state(std::move(other.m_state))
    , m_bytes(std::exchange(other.m_bytes, 0))
    , m_turn(other.m_turn)
{
}

MediaBudget::Share& MediaBudget::Share::operator=(Share&& other) noexcept
{
    if (this != &other) {
        release();
        m_state = std::move(other.m_state);
        m_bytes = std::exchange(other.m_bytes, 0);
        m_turn = other.m_turn;
    }
    return *this;
}

bool MediaBudget::Share::stopped() const
{
    return m_state && m_state->isClosed();
}

void MediaBudget::Share::release()
{
    shrink(0);
}

void MediaBudget::Share::shrink(qint64 keep)
{
    keep = std::clamp<qint64>(keep, 0, m_bytes);
    if (m_state && m_bytes > keep)
        m_state->give(m_bytes - keep);
    m_bytes = keep;
}

bool MediaBudget::Share::grow(qint64 more)
{
    if (more <= 0)
        return true;
    if (!m_state)
        return false;
    const std::lock_guard lock(m_state->mutex);
    if (m_state->isClosed() || !m_state->mayGrow(m_bytes, m_turn, more))
        return false;
    m_state->held += more;
    m_bytes += more;
    return true;
}

MediaBudget::MediaBudget(qint64 bytes, qint64 machineBytes)
    : m_state(std::make_shared<Share::State>(bytes, machineBytes))
{
}

qint64 MediaBudget::physicalMemory()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    return pages > 0 && pageSize > 0 ? qint64(pages) * pageSize : 0;
}

qint64 MediaBudget::total() const
{
    return m_state->total;
}

qint64 MediaBudget::machine() const
{
    return m_state->machine;
}

qint64 MediaBudget::held() const
{
    const std::lock_guard lock(m_state->mutex);
    return m_state->held;
}

bool MediaBudget::isWaitedFor() const
{
    const std::lock_guard lock(m_state->mutex);
    return !m_state->waiting.empty();
}

bool MediaBudget::isClosed() const
{
    return m_state->isClosed();
}

QCoro::Task<MediaBudget::Share> MediaBudget::take(qint64 bytes, Turn turn, Cancellation calledOff) const
{
    // The budget's state, not this handle: the handle may go while the take waits.
    const std::shared_ptr<Share::State> state = m_state;
    bytes = std::max<qint64>(bytes, 0);
    // Beyond the budget the work runs alone; beyond the machine's memory it cannot run at all. A
    // machine that tells no size is taken at its budget.
    const qint64 machine = state->machine > 0 ? state->machine : state->total;
    if (bytes > std::max(machine, state->total))
        throw MediaError(AVERROR(ENOMEM),
            QStringLiteral(
                "too large: the work would hold %1 MB, more than the %2 MB of this machine's memory")
                .arg(bytes / 1'000'000)
                .arg(machine / 1'000'000));
    calledOff.check();
    const std::shared_ptr<WaitQueue::Waiter> waiter = state->ask(bytes, static_cast<int>(turn));
    const std::shared_ptr<WaitQueue> queue = state;
    const bool granted = co_await WaitQueue::granted(queue, waiter, std::move(calledOff));
    // Made first, so that bytes granted just as the wait was called off go back.
    Share share(state, granted ? bytes : 0, turn);
    if (!granted)
        throw Cancellation::Cancelled();
    co_return share;
}

void MediaBudget::close() const
{
    m_state->close();
}
