#pragma once

#include "library/Cancellation.h"

#include <QNetworkReply>
#include <QString>

// A reply of the network layer as every client of this app holds it: deleted from the event loop
// when its holder goes (it may still be emitting), aborted from the event loop when the work it
// belongs to is called off (the flag may be set on any thread, and aborting finishes the reply at
// once), and told apart when its transfer time-out ended it. Used on the reply's thread.
class OwnedReply {
public:
    explicit OwnedReply(QNetworkReply* reply)
        : m_reply(reply)
    {
    }
    ~OwnedReply();
    OwnedReply(const OwnedReply&) = delete;
    OwnedReply& operator=(const OwnedReply&) = delete;

    QNetworkReply* get() const { return m_reply; }
    QNetworkReply* operator->() const { return m_reply; }
    QNetworkReply& operator*() const { return *m_reply; }

    // Aborts the reply once `cancellation` is set, as long as the subscription is kept.
    [[nodiscard]] Cancellation::Subscription abortWhenCancelled(const Cancellation& cancellation) const;

    // Whether a reply that was not called off ended by its transfer time-out: nothing else aborts
    // one.
    static bool timedOut(const QNetworkReply& reply);
    // The description of a request that timed out.
    static QString timeoutText(int timeoutMs);

private:
    QNetworkReply* m_reply;
};
