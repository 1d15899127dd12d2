#include "client/RequestSlots.h"

#include "client/RequestTurn.h"

#include <QMetaObject>
#include <QPointer>
#include <algorithm>
#include <qcoro/qcorosignal.h>

RequestSlots::RequestSlots(int limit, QObject* parent)
    : QObject(parent)
    , m_limit(std::max(1, limit))
{
}

QCoro::Task<> RequestSlots::acquire(Cancellation cancellation)
{
    cancellation.check();
    if (m_inUse < m_limit && m_queue.empty()) {
        ++m_inUse;
        co_return;
    }
    // Each waiter has a turn of its own, told once: an awaited signal arrives queued, and a
    // second emission could reach an awaiter that is gone.
    const auto turn = std::make_shared<RequestTurn>();
    m_queue.push_back(turn);
    // The flag may be set on another thread; the queue is only touched on this one.
    QPointer<RequestTurn> waiting(turn.get());
    const Cancellation::Subscription subscription = cancellation.whenCancelled([this, waiting] {
        QMetaObject::invokeMethod(
            this, [this, waiting] { leave(waiting.data()); }, Qt::QueuedConnection);
    });
    const bool granted = co_await qCoro(turn.get(), &RequestTurn::decided);
    if (!granted)
        throw Cancellation::Cancelled();
}

void RequestSlots::release()
{
    if (m_queue.empty()) {
        --m_inUse;
        return;
    }
    // The slot passes straight to the first waiter.
    const std::shared_ptr<RequestTurn> next = m_queue.front();
    m_queue.pop_front();
    next->decide(true);
}

void RequestSlots::leave(const RequestTurn* turn)
{
    const auto it = std::find_if(m_queue.begin(), m_queue.end(),
        [turn](const std::shared_ptr<RequestTurn>& queued) { return queued.get() == turn; });
    if (!turn || it == m_queue.end())
        return;
    const std::shared_ptr<RequestTurn> left = *it;
    m_queue.erase(it);
    left->decide(false);
}
