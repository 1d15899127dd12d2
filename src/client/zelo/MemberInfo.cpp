/*
 * Decodes a profile's membership record from JSON.
 */
#include "client/zelo/MemberInfo.h"

#include "library/JsonReader.h"

MemberInfo MemberInfo::fromJson(const QJsonValue& value, const QString& path)
{
    const JsonReader reader(value, path);
    // Points are read as 64-bit integers; both times stay as the strings the server sent.
    return MemberInfo { reader.string(QStringLiteral("type")), reader.int64(QStringLiteral("pointAmount")),
        reader.int64(QStringLiteral("pointUsage")), reader.string(QStringLiteral("startTime")),
        reader.string(QStringLiteral("endTime")) };
}
