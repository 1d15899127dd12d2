/*
 * Lowers the codec library's global log level to errors, once per process.
 */
#include "media/AvLog.h"

extern "C" {
#include <libavutil/log.h>
}

#include <mutex>

void AvLog::limitToErrors()
{
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_ERROR); });
}
