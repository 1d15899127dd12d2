#include "client/RequestSlots.h"

#include "client/RequestTurn.h"

#include <QMetaObject>
#include <QPointer>
#include <algorithm>
#include <qcoro/qcorosignal.h>

RequestSlots::RequestSlots(int limit, int backgroundLimit, QObject* parent)
    : QObject(parent)
    , m_limit(std::max(1, limit))
    , m_backgroundLimit(std::clamp(backgroundLimit, 1, m_limit))
{
}

bool RequestSlots::mayStart(Priority priority) const
{
    if (m_inUse >= m_limit)
        return false;
    return priority == Priority::interactive || m_backgroundInUse < m_backgroundLimit;
}

void RequestSlots::take(Priority priority)
{
    ++m_inUse;
    if (priority == Priority::background)
        ++m_backgroundInUse;
}

QCoro::Task<> RequestSlots::acquire(Cancellation cancellation, Priority priority)
{
    cancellation.check();
    Queue& queue = priority == Priority::interactive ? m_interactive : m_background;
    // A background request also lets a waiting person's request go first.
    const bool nobodyAhead = queue.empty() && (priority == Priority::interactive || m_interactive.empty());
    if (nobodyAhead && mayStart(priority)) {
        take(priority);
        co_return;
    }
    // Each waiter has a turn of its own, told once: an awaited signal arrives queued, and a
    // second emission could reach an awaiter that is gone.
    const auto turn = std::make_shared<RequestTurn>();
    queue.push_back(turn);
    // The flag may be set on another thread; the queues are only touched on this one.
    QPointer<RequestTurn> waiting(turn.get());
    const Cancellation::Subscription subscription = cancellation.whenCancelled([this, waiting] {
        QMetaObject::invokeMethod(
            this, [this, waiting] { leave(waiting.data()); }, Qt::QueuedConnection);
    });
    const bool granted = co_await qCoro(turn.get(), &RequestTurn::decided);
    if (!granted)
        throw Cancellation::Cancelled();
}

void RequestSlots::release(Priority priority)
{
    --m_inUse;
    if (priority == Priority::background)
        --m_backgroundInUse;
    grant();
}

void RequestSlots::grant()
{
    for (;;) {
        Priority priority = Priority::interactive;
        Queue* queue = &m_interactive;
        if (queue->empty()) {
            priority = Priority::background;
            queue = &m_background;
        }
        if (queue->empty() || !mayStart(priority))
            return;
        // The slot is counted as the waiter's before it is told, so nobody else takes it meanwhile.
        const std::shared_ptr<RequestTurn> next = queue->front();
        queue->pop_front();
        take(priority);
        next->decide(true);
    }
}

void RequestSlots::leave(const RequestTurn* turn)
{
    if (!turn)
        return;
    for (Queue* queue : { &m_interactive, &m_background }) {
        const auto it = std::find_if(queue->begin(), queue->end(),
            [turn](const std::shared_ptr<RequestTurn>& queued) { return queued.get() == turn; });
        if (it == queue->end())
            continue;
        const std::shared_ptr<RequestTurn> left = *it;
        queue->erase(it);
        left->decide(false);
        return;
    }
}
