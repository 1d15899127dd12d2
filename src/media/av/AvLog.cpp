#include "media/av/AvLog.h"

#include "library/Console.h"

extern "C" {
#include <libavutil/log.h>
}

#include <QString>
#include <cstdarg>
#include <mutex>

namespace {
// FFmpeg's own printing, line prefix and all, with the text going out through the console. A
// message may come in pieces; the prefix state says where a line starts.
void printMessage(void* object, int level, const char* format, va_list arguments)
{
    if (level > av_log_get_level())
        return;
    static std::mutex lock;
    static int printPrefix = 1;
    char line[1024];
    {
        const std::lock_guard locker(lock);
        av_log_format_line2(object, level, format, arguments, line, sizeof line, &printPrefix);
    }
    QString text = QString::fromUtf8(line);
    if (text.endsWith(QLatin1Char('\n'))) {
        text.chop(1);
        Console::printLine(text, Console::Stream::err);
    } else {
        Console::printPiece(text, Console::Stream::err);
    }
}
} // namespace

void AvLog::limitToErrors()
{
    static std::once_flag once;
    std::call_once(once, [] {
        av_log_set_level(AV_LOG_ERROR);
        av_log_set_callback(printMessage);
    });
}
