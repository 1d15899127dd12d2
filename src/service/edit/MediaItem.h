#pragma once

#include "service/edit/MediaType.h"

#include <QJsonValue>
#include <QString>
#include <QUrl>
#include <QUuid>

// One media file the user chose. Every field is set at creation; two items are the same item
// only when their ids are equal.
struct MediaItem {
    QUuid id;
    QString path; // the file's full path
    QString fileName; // its last path component, extension included, case unchanged
    MediaType type = MediaType::unknown;
    QString pathExtension; // lower-cased, without the dot; "" when the name has none

    // A new item for a file address: fresh id, fields from the address's text alone (the file
    // is not touched).
    static MediaItem fromUrl(const QUrl& url);
    // The one media-kind rule, mediaTypeOfExtension(): photos by their three extensions, movies
    // by the desktop's MIME database; the chooser offers the same extensions, and a file of any
    // other (the empty one included) is unknown and never sampled.
    static MediaType mediaType(const QString& extension);

    bool operator==(const MediaItem& other) const { return id == other.id; }

    QJsonValue toJson() const;
    // Strict: all five members are required; the decoded id is kept.
    static MediaItem fromJson(const QJsonValue& value);
};
