#pragma once

#include <QJsonValue>
#include <QString>
#include <optional>

// The kind of a media file. Coded, compared and hashed by its raw text.
enum class MediaType { image, video, unknown };

QString rawValue(MediaType type);
// The case whose raw text is exactly `text` (case-sensitive); none for any other text.
std::optional<MediaType> mediaTypeFromRawValue(const QString& text);
size_t qHash(MediaType type, size_t seed = 0);

QJsonValue toJson(MediaType type);
// Throws DecodingError for a value that is not one of the three raw texts.
MediaType mediaTypeFromJson(const QJsonValue& value, const QString& path);
