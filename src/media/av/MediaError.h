#pragma once

#include "library/DomainError.h"

#include <QString>

// A failure of the media layer: domain "Media", the library's (negative) error code or -1, and
// a description that names the step and carries FFmpeg's own text for the code.
class MediaError : public DomainError {
public:
    MediaError(int code, const QString& description);

    // "<step>: <av_strerror text>".
    static MediaError fromAv(int averror, const QString& step);
    // Passes a non-negative FFmpeg result through; throws fromAv for a negative one.
    static int check(int result, const char* step);
};
