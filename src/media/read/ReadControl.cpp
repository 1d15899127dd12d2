/*
 * Yields true only when a set stop function yields true.
 */
#include "media/read/ReadControl.h"

bool ReadControl::stopped() const
{
    return stop && stop();
}
