#pragma once

#include "library/Cancellation.h"

#include <QObject>
#include <deque>
#include <memory>
#include <qcoro/qcorotask.h>

// How many requests of one client are in flight at once. The network layer opens at most six
// connections to a host and holds further requests in a queue of its own, where their time-out
// already runs; so a client sends no more than that at once and the rest wait here, and a
// request's time-out counts from when it is sent. What a person waits for (signing in, the
// account's figures, the project list, signing out) never waits behind background work (uploads'
// credentials, descriptions, plans): background requests hold at most four of the six, so two
// are always free for the person, and a person's request waiting here goes before every
// background one. Within each kind, first come first served. Used on the main thread.
class RequestTurn;

class RequestSlots : public QObject {
    Q_OBJECT
public:
    enum class Priority { interactive, background };

    // What the network layer keeps open to one host.
    static constexpr int CONNECTIONS_PER_HOST = 6;
    // How many of them background work may hold at once.
    static constexpr int BACKGROUND_CONNECTIONS = 4;

    explicit RequestSlots(int limit = CONNECTIONS_PER_HOST, int backgroundLimit = BACKGROUND_CONNECTIONS,
        QObject* parent = nullptr);

    // Gives its slot back when it goes.
    class Held {
    public:
        Held(RequestSlots& owner, Priority priority)
            : m_slots(&owner)
            , m_priority(priority)
        {
        }
        ~Held() { m_slots->release(m_priority); }
        Held(const Held&) = delete;
        Held& operator=(const Held&) = delete;

    private:
        RequestSlots* m_slots;
        Priority m_priority;
    };

    // Ends once the caller holds a slot of the given kind, which it hands to a Held of the same
    // kind right away. Throws Cancellation::Cancelled, holding none, when `cancellation` is set
    // before or while it waits.
    QCoro::Task<> acquire(Cancellation cancellation, Priority priority = Priority::interactive);

    int inFlight() const { return m_inUse; }
    int waiting() const { return static_cast<int>(m_interactive.size() + m_background.size()); }

private:
    using Queue = std::deque<std::shared_ptr<RequestTurn>>;

    bool mayStart(Priority priority) const;
    void take(Priority priority);
    void release(Priority priority);
    // Hands free slots to the waiters that may have them, a person's first.
    void grant();
    void leave(const RequestTurn* turn);

    int m_limit;
    int m_backgroundLimit;
    int m_inUse = 0;
    int m_backgroundInUse = 0;
    Queue m_interactive;
    Queue m_background;
};
