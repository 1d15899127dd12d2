/*
 * The process's one centre, made on first call and kept until exit.
 */
#include "library/NotificationCenter.h"

NotificationCenter& NotificationCenter::shared()
{
    static NotificationCenter instance;
    return instance;
}
