/*
 * Decodes the list reply entry by entry, giving the item decoder each entry's index path, then
 * reads the total.
 */
#include "client/zelo/ProjectListResponse.h"

#include "library/JsonReader.h"

ProjectListResponse ProjectListResponse::fromJson(const QJsonValue& value)
{
    const JsonReader reader(value);
    const QJsonArray items = reader.array(QStringLiteral("items"));
    ProjectListResponse response;
    response.items.reserve(items.size());
    for (qsizetype i = 0; i < items.size(); ++i)
        response.items.append(ProjectItem::fromJson(items.at(i), QStringLiteral("items[%1]").arg(i)));
    response.total = reader.int64(QStringLiteral("total"));
    return response;
}
