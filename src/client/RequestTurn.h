#pragma once

#include <QObject>

// One request waiting in RequestSlots' queue: told once whether it got its slot or was called off.
class RequestTurn : public QObject {
    Q_OBJECT
public:
    void decide(bool granted) { emit decided(granted); }

signals:
    void decided(bool granted);
};
