/*
 * Builds the media layer's errors; fromAv appends FFmpeg's text for the code to the step, as in
 * "open x: No such file or directory" for AVERROR(ENOENT), and check throws only for negative
 * results.
 */
#include "media/av/MediaError.h"

extern "C" {
#include <libavutil/error.h>
}

MediaError::MediaError(int code, const QString& description)
    : DomainError(QStringLiteral("Media"), code, description)
{
}

MediaError MediaError::fromAv(int averror, const QString& step)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(averror, text, sizeof text);
    return MediaError(averror, step + QStringLiteral(": ") + QString::fromUtf8(text));
}

int MediaError::check(int result, const char* step)
{
    if (result < 0)
        throw fromAv(result, QString::fromUtf8(step));
    return result;
}
