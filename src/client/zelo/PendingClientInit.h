#pragma once

#include <QObject>

// One credential fetch in flight: every upload or download that finds no storage client while it
// runs waits for its outcome instead of sending a credential request of its own.
class PendingClientInit : public QObject {
    Q_OBJECT
public:
    bool isReady() const { return m_ready; }
    void finish(bool ready);

signals:
    void finished();

private:
    bool m_ready = false;
};
