#pragma once

#include <QObject>

// One waiter (a request in RequestSlots' queue, a pause): told once whether its turn came or it was
// called off.
class RequestTurn : public QObject {
    Q_OBJECT
public:
    // Only the first call tells: an awaited signal arrives queued, and a second one could reach
    // an awaiter that is gone.
    void decide(bool granted)
    {
        if (m_told)
            return;
        m_told = true;
        emit decided(granted);
    }

signals:
    void decided(bool granted);

private:
    bool m_told = false;
};
