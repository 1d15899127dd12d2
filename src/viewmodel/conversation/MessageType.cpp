/*
 * Lets MessageType serve as a QHash or QSet key.
 */
#include "viewmodel/conversation/MessageType.h"

#include <QHashFunctions>

size_t qHash(MessageType type, size_t seed)
{
    return ::qHash(static_cast<int>(type), seed);
}
