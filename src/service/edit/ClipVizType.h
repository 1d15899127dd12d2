#pragma once

#include <QString>
#include <optional>

// What a media tile shows. It lives with the services, not beside the tile view, because the
// sampling worker's progress reports it and no service may include a view.
enum class ClipVizType { video, image };

QString rawValue(ClipVizType type);
// The case whose raw text is exactly `text`; none for any other text.
std::optional<ClipVizType> clipVizTypeFromRawValue(const QString& text);
// The one-letter mark a tile draws for its kind: "v" for a video, "I" for an image.
QString indicator(ClipVizType type);
size_t qHash(ClipVizType type, size_t seed = 0);
