#include "media/budget/MediaBudget.h"

#include "media/av/MediaError.h"
#include "media/budget/QueueWait.h"

extern "C" {
#include <libavutil/error.h>
}

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <QCoreApplication>
#include <QFuture>
#include <QPromise>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <list>
#include <mutex>
#include <optional>
#include <qcoro/qcorofuture.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {
bool onMainThread()
{
    const QCoreApplication* application = QCoreApplication::instance();
    return application && QThread::currentThread() == application->thread();
}
} // namespace

struct MediaBudget::Share::State {
    struct Waiter {
        qint64 bytes = 0;
        Turn turn = Turn::background;
        QPromise<void> promise;
        // Set under the lock when it leaves the queue: granted, or dropped.
        bool granted = false;
    };
    using Waiters = std::vector<std::shared_ptr<Waiter>>;

    State(qint64 total, qint64 machine)
        : total(total)
        , machine(machine)
    {
    }

    // A share beyond the budget, whose work runs alone.
    bool alone(qint64 bytes) const { return bytes > total; }

    // Under the lock: whether `bytes` can be handed out now.
    bool fits(qint64 bytes) const { return alone(bytes) ? held == 0 : held + bytes <= total; }

    // Under the lock: whether a new ask of `bytes` goes at once: it fits, and nothing in line
    // before it holds it back: a share of an earlier turn; for any, a share of its turn that is
    // to run alone (a waiting one that fits would have gone already).
    bool goesAtOnce(qint64 bytes, Turn turn) const
    {
        const bool heldBack
            = std::any_of(waiting.begin(), waiting.end(), [&](const std::shared_ptr<Waiter>& waiter) {
                  return waiter->turn < turn || (waiter->turn == turn && alone(waiter->bytes));
              });
        return !heldBack && fits(bytes);
    }

    // Under the lock: queues `waiter` behind the others of its turn, before those of later turns.
    void queue(const std::shared_ptr<Waiter>& waiter)
    {
        const auto place = std::find_if(waiting.begin(), waiting.end(),
            [&](const std::shared_ptr<Waiter>& other) { return other->turn > waiter->turn; });
        waiting.insert(place, waiter);
    }

    // Under the lock: hands the free bytes out in order; yields the waiters to wake.
    Waiters grant()
    {
        Waiters due;
        bool earlierWaits = false;
        std::optional<Turn> current;
        for (auto it = waiting.begin(); it != waiting.end();) {
            const std::shared_ptr<Waiter>& waiter = *it;
            // Nothing goes before a share of an earlier turn that still waits (those come first
            // in line); a smaller share of its own turn may.
            if (current && waiter->turn != *current && earlierWaits)
                break;
            current = waiter->turn;
            if (fits(waiter->bytes)) {
                held += waiter->bytes;
                waiter->granted = true;
                due.push_back(waiter);
                it = waiting.erase(it);
                continue;
            }
            // A share that is to run alone waits for everything held to come back: nothing after
            // it goes first, or it might wait for ever.
            if (alone(waiter->bytes))
                break;
            earlierWaits = true;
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
            handBackFreedMemory();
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
            // A person's share leaving may let background ones go.
            Waiters granted = grant();
            due.insert(due.end(), granted.begin(), granted.end());
        }
        wake(due);
    }

    const qint64 total;
    const qint64 machine;
    std::atomic<bool> closed = false;
    std::mutex mutex;
    qint64 held = 0;
    std::list<std::shared_ptr<Waiter>> waiting;
};

MediaBudget::Share::Share(std::shared_ptr<State> state, qint64 bytes)
    : m_state(std::move(state))
    , m_bytes(bytes)
{
}

MediaBudget::Share::~Share()
{
    release();
}

MediaBudget::Share::Share(Share&& other) noexcept
    : m_state(std::move(other.m_state))
    , m_bytes(std::exchange(other.m_bytes, 0))
{
}

MediaBudget::Share& MediaBudget::Share::operator=(Share&& other) noexcept
{
    if (this != &other) {
        release();
        m_state = std::move(other.m_state);
        m_bytes = std::exchange(other.m_bytes, 0);
    }
    return *this;
}

bool MediaBudget::Share::stopped() const
{
    return m_state && m_state->closed.load();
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
    // Whatever waits needs the free bytes more than work that can do without them.
    if (m_state->closed || !m_state->waiting.empty() || m_state->held + more > m_state->total)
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
    return m_state->closed.load();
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
    using Waiter = Share::State::Waiter;
    std::shared_ptr<Waiter> waiter;
    {
        const std::lock_guard lock(state->mutex);
        if (state->closed)
            throw Cancellation::Cancelled();
        if (state->goesAtOnce(bytes, turn)) {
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

    const bool granted = co_await QueueWait::granted(state, waiter, std::move(calledOff));
    // Made first, so that bytes granted just as the wait was called off go back.
    Share share(state, granted ? bytes : 0);
    if (!granted)
        throw Cancellation::Cancelled();
    co_return share;
}

void MediaBudget::close() const
{
    QueueWait::close(*m_state);
}

void MediaBudget::handBackFreedMemory()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}
