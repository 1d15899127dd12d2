#pragma once

#include <QObject>
#include <QString>

// One credential fetch in flight: every upload or download that finds no storage client while it
// runs waits for its outcome instead of sending a credential request of its own.
class PendingClientInit : public QObject {
    Q_OBJECT
public:
    // Why no credentials came; "" when they did.
    const QString& failure() const { return m_failure; }
    void finish(QString failure);

signals:
    void finished();

private:
    QString m_failure;
};
