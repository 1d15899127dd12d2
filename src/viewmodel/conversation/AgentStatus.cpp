/*
 * Lets AgentStatus serve as a QHash or QSet key.
 */
#include "viewmodel/conversation/AgentStatus.h"

#include <QHashFunctions>

size_t qHash(AgentStatus status, size_t seed)
{
    return ::qHash(static_cast<int>(status), seed);
}
