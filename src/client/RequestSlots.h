#pragma once

#include "library/Cancellation.h"

#include <QObject>
#include <deque>
#include <memory>
#include <qcoro/qcorotask.h>

// How many requests of one client are in flight at once. The network layer opens at most six
// connections to a host and holds further requests in a queue of its own, where their time-out
// already runs; so a client sends no more than that at once and the rest wait here, first come
// first served, and a request's time-out counts from when it is sent. Used on the main thread.
class RequestTurn;

class RequestSlots : public QObject {
    Q_OBJECT
public:
    // What the network layer keeps open to one host.
    static constexpr int CONNECTIONS_PER_HOST = 6;

    explicit RequestSlots(int limit = CONNECTIONS_PER_HOST, QObject* parent = nullptr);

    // Gives its slot back when it goes.
    class Held {
    public:
        explicit Held(RequestSlots& owner)
            : m_slots(&owner)
        {
        }
        ~Held() { m_slots->release(); }
        Held(const Held&) = delete;
        Held& operator=(const Held&) = delete;

    private:
        RequestSlots* m_slots;
    };

    // Ends once the caller holds a slot, which it hands to a Held right away. Throws
    // Cancellation::Cancelled, holding none, when `cancellation` is set before or while it waits.
    QCoro::Task<> acquire(Cancellation cancellation);

    int inFlight() const { return m_inUse; }
    int waiting() const { return static_cast<int>(m_queue.size()); }

private:
    void release();
    void leave(const RequestTurn* turn);

    int m_limit;
    int m_inUse = 0;
    std::deque<std::shared_ptr<RequestTurn>> m_queue;
};
