#pragma once

#include <QJsonValue>
#include <QString>
#include <QStringList>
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

// The one rule for a media file's kind, by the extension of its name, case ignored: photos are
// jpg, jpeg and png; movies are mp4, mov, m4v, avi, mkv and webm; any other name (no extension
// included) is unknown. The file chooser offers exactly these, sampling, the row thumbnails and
// the gallery's sample media all sort files by it.
MediaType mediaTypeOfExtension(const QString& extension); // without the dot
// The same for a path or a file name: the extension after the last dot of its last component.
MediaType mediaTypeOfPath(const QString& path);
// The extensions of one kind (image or video; none for unknown), lower case, without the dot.
const QStringList& mediaExtensions(MediaType type);
