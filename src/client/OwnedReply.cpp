/*
 * Ends a held reply through the event loop. Deletion is deferred, and a cancellation queues the
 * abort onto the reply's thread through a guarded pointer, so a reply already deleted is skipped.
 */
#include "client/OwnedReply.h"

#include <QMetaObject>
#include <QPointer>

OwnedReply::~OwnedReply()
{
    m_reply->deleteLater();
}

Cancellation::Subscription OwnedReply::abortWhenCancelled(const Cancellation& cancellation) const
{
    QPointer<QNetworkReply> target(m_reply);
    return cancellation.whenCancelled([target] {
        if (QNetworkReply* live = target.data())
            QMetaObject::invokeMethod(
                live, [live] { live->abort(); }, Qt::QueuedConnection);
    });
}

bool OwnedReply::timedOut(const QNetworkReply& reply)
{
    return reply.error() == QNetworkReply::OperationCanceledError;
}

QString OwnedReply::timeoutText(int timeoutMs)
{
    // Fractional seconds, e.g. 60000 ms gives "timed out after 60 s" and 1500 gives "1.5 s".
    return QStringLiteral("timed out after %1 s").arg(timeoutMs / 1000.0);
}
