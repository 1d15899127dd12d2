/*
 * Maps a ClipVizType to its raw text and to its one-letter mark, parses raw text back, and hashes
 * a type by its raw text.
 */
#include "service/edit/ClipVizType.h"

#include <QHashFunctions>

QString rawValue(ClipVizType type)
{
    return type == ClipVizType::video ? QStringLiteral("video") : QStringLiteral("image");
}

std::optional<ClipVizType> clipVizTypeFromRawValue(const QString& text)
{
    // Parsing compares against each case's raw text exactly, so "Video" gives none.
    for (const ClipVizType type : { ClipVizType::video, ClipVizType::image }) {
        if (rawValue(type) == text)
            return type;
    }
    return std::nullopt;
}

QString indicator(ClipVizType type)
{
    return type == ClipVizType::video ? QStringLiteral("v") : QStringLiteral("I");
}

size_t qHash(ClipVizType type, size_t seed)
{
    return ::qHash(rawValue(type), seed);
}
