/*
 * Builds MediaItem records from file addresses and moves them to and from JSON. fromUrl derives
 * every field from the address text: the name, the lower-cased extension and the kind given by
 * that extension. fromJson instead takes all five stored members as they are, so a stored type is
 * not checked against the extension.
 */
#include "service/edit/MediaItem.h"

#include "library/JsonReader.h"
#include "service/edit/PathName.h"
#include "service/edit/RecordCoding.h"

#include <QJsonObject>

MediaItem MediaItem::fromUrl(const QUrl& url)
{
    MediaItem item;
    item.id = RecordCoding::newId();
    item.path = url.toLocalFile();
    item.fileName = PathName::lastComponent(item.path);
    // The extension is lower-cased before the kind is looked up, so "CLIP.MOV" gives "mov".
    item.pathExtension = PathName::extension(item.fileName).toLower();
    item.type = mediaType(item.pathExtension);
    return item;
}

MediaType MediaItem::mediaType(const QString& extension)
{
    return mediaTypeOfExtension(extension);
}

QJsonValue MediaItem::toJson() const
{
    return QJsonObject { { QStringLiteral("id"), RecordCoding::uuid(id) }, { QStringLiteral("path"), path },
        { QStringLiteral("fileName"), fileName }, { QStringLiteral("type"), ::toJson(type) },
        { QStringLiteral("pathExtension"), pathExtension } };
}

MediaItem MediaItem::fromJson(const QJsonValue& value)
{
    const JsonReader reader(value);
    MediaItem item;
    item.id = RecordCoding::uuid(reader, QStringLiteral("id"));
    item.path = reader.string(QStringLiteral("path"));
    item.fileName = reader.string(QStringLiteral("fileName"));
    item.type = mediaTypeFromJson(
        reader.json().value(QStringLiteral("type")), reader.memberPath(QStringLiteral("type")));
    item.pathExtension = reader.string(QStringLiteral("pathExtension"));
    return item;
}
