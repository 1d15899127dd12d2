#include "client/zelo/ProjectItem.h"

#include "library/JsonReader.h"

// Decodes one project of the list reply; the path names this entry in the reader, such as
// "items[3]".
ProjectItem ProjectItem::fromJson(const QJsonValue& value, const QString& path)
{
    const JsonReader reader(value, path);
    // The reads follow the struct's member order, so reordering the members means reordering these
    // arguments.
    return ProjectItem { reader.string(QStringLiteral("projId")), reader.int64(QStringLiteral("imageCount")),
        reader.int64(QStringLiteral("videoCount")), reader.string(QStringLiteral("createTime")),
        reader.string(QStringLiteral("subject")), reader.optionalString(QStringLiteral("cover")),
        reader.string(QStringLiteral("name")) };
}
