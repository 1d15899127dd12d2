/*
 * Stores the failure text before emitting finished, so each waiter reads it.
 */
#include "client/zelo/PendingClientInit.h"

void PendingClientInit::finish(QString failure)
{
    m_failure = std::move(failure);
    emit finished();
}
