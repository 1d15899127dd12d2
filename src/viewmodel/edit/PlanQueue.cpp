/*
 * Hands out planning turns one at a time, in the order places were taken. A run takes a Place,
 * awaits turn() before planning, and leaves the line when its Place is destroyed or reassigned;
 * leaving the front passes the turn to the next id if it is waiting. A waiting run parks a
 * RequestTurn in m_waiting, which is told exactly once: true by grant(), false by leave(),
 * refuse() or clear(). A cancellation reaches refuse() only through a call queued to the queue.
 */
#include "viewmodel/edit/PlanQueue.h"

#include "client/RequestTurn.h"

#include <QMetaObject>
#include <algorithm>
#include <qcoro/qcorosignal.h>
#include <utility>

PlanQueue::Place::Place(Place&& other) noexcept
    : m_queue(std::move(other.m_queue))
    , m_id(std::exchange(other.m_id, 0))
{
    // With its id now 0, the moved-from Place cannot reach the queue from its destructor.
    other.m_queue.clear();
}

PlanQueue::Place& PlanQueue::Place::operator=(Place&& other) noexcept
{
    if (this != &other) {
        // The place held until now leaves first, so the run behind it can get its turn.
        leave();
        m_queue = std::move(other.m_queue);
        other.m_queue.clear();
        m_id = std::exchange(other.m_id, 0);
    }
    return *this;
}

void PlanQueue::Place::leave()
{
    if (m_queue && m_id != 0)
        m_queue->leave(m_id);
    m_queue.clear();
    m_id = 0;
}

PlanQueue::PlanQueue(QObject* parent)
    : QObject(parent)
{
}

PlanQueue::~PlanQueue()
{
    clear();
}

PlanQueue::Place PlanQueue::take()
{
    // Ids start at 1, so an id of 0 marks a Place that holds no place in line.
    const quint64 id = m_nextId++;
    m_line.push_back(id);
    return Place(this, id);
}

QCoro::Task<bool> PlanQueue::turn(quint64 id, Cancellation cancellation)
{
    // An id missing from the line was cleared or has already left. For example, after clear(),
    // turn(3, …) ends false at once.
    if (cancellation.isCancelled() || std::find(m_line.begin(), m_line.end(), id) == m_line.end())
        co_return false;
    if (m_line.front() == id)
        co_return true;
    // Told once, by grant() or refuse(); the coroutine's own reference keeps it alive should the
    // queue go meanwhile.
    const auto waiting = std::make_shared<RequestTurn>();
    m_waiting.insert(id, waiting);
    // The line is only touched on this thread, whichever sets the flag. The flag may be set as
    // the queue goes (the session's epoch ends with it): the queue is looked up, not assumed.
    QPointer<PlanQueue> queue(this);
    QPointer<RequestTurn> told(waiting.get());
    const Cancellation::Subscription subscription = cancellation.whenCancelled([queue, told] {
        if (queue)
            QMetaObject::invokeMethod(
                queue, [queue, told] { queue->refuse(told.data()); }, Qt::QueuedConnection);
    });
    const bool granted = co_await qCoro(waiting.get(), &RequestTurn::decided);
    co_return granted;
}

void PlanQueue::clear()
{
    m_line.clear();
    // The map is swapped out first, so whatever runs when a waiter is told cannot change the map
    // being walked.
    const QHash<quint64, std::shared_ptr<RequestTurn>> waiting = std::exchange(m_waiting, {});
    for (const std::shared_ptr<RequestTurn>& turn : waiting)
        turn->decide(false);
}

void PlanQueue::leave(quint64 id)
{
    const auto it = std::find(m_line.begin(), m_line.end(), id);
    if (it == m_line.end())
        return;
    // Only the front leaving passes the turn on. In a line of 1, 2, 3, removing 2 leaves 1 first,
    // while removing 1 grants 2.
    const bool wasFirst = it == m_line.begin();
    m_line.erase(it);
    if (const auto waiting = m_waiting.find(id); waiting != m_waiting.end()) {
        const std::shared_ptr<RequestTurn> turn = *waiting;
        m_waiting.erase(waiting);
        turn->decide(false);
    }
    if (wasFirst)
        grant();
}

void PlanQueue::grant()
{
    if (m_line.empty())
        return;
    const auto waiting = m_waiting.find(m_line.front());
    // If the front is not waiting yet, it finds itself first in turn() and goes on at once.
    if (waiting == m_waiting.end())
        return;
    const std::shared_ptr<RequestTurn> turn = *waiting;
    m_waiting.erase(waiting);
    turn->decide(true);
}

void PlanQueue::refuse(const RequestTurn* turn)
{
    if (!turn)
        return;
    for (auto it = m_waiting.begin(); it != m_waiting.end(); ++it) {
        if (it->get() != turn)
            continue;
        const std::shared_ptr<RequestTurn> refused = *it;
        m_waiting.erase(it);
        refused->decide(false);
        return;
    }
}
