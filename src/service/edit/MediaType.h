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
// jpg, jpeg and png; a movie is a name that the desktop's MIME database (shared-mime-info, read
// through QMimeDatabase) files under any video type, or under one of the other container types
// the movie reader opens (MXF, ASF, Ogg): mp4, mov, mts, m2ts, ts (a Qt Linguist file as well),
// 3gp, mpg, wmv, flv, mxf and the like; or one of the raw video streams' usual names, which the
// database has no pattern for (h264, 264, h265, 265, hevc, m1v, m2v, y4m); any other name (no
// extension included) is unknown. What a movie's name promises its content still has to keep:
// the reader opens only the containers and streams it knows. The file chooser offers these
// names; sampling, the row thumbnails and the gallery's sample media all sort files by this rule.
// Safe on any thread; a lookup costs microseconds.
MediaType mediaTypeOfExtension(const QString& extension); // without the dot
// The same for a path or a file name: the extension after the last dot of its last component.
MediaType mediaTypeOfPath(const QString& path);
// The extensions of one kind, lower case, without the dot, sorted: the three photo ones, or the
// raw streams' and every plain "*.ext" name pattern of the movie types (a pattern with wildcards
// in its extension, of a few old formats, is left out); none for unknown. The first call for
// movies reads the whole database (some milliseconds).
const QStringList& mediaExtensions(MediaType type);
