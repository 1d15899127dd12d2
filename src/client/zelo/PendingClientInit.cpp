#include "client/zelo/PendingClientInit.h"

void PendingClientInit::finish(bool ready)
{
    m_ready = ready;
    emit finished();
}
