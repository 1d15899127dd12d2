/*
 * Reads and writes the workspace under the same four keys, so a written record decodes back into
 * equal members.
 */
#include "client/zelo/StsWorkspace.h"

#include "library/JsonReader.h"

#include <QJsonObject>

StsWorkspace StsWorkspace::fromJson(const QJsonValue& value, const QString& path)
{
    const JsonReader reader(value, path);
    return StsWorkspace { reader.string(QStringLiteral("bucket")), reader.string(QStringLiteral("prefix")),
        reader.string(QStringLiteral("region")), reader.string(QStringLiteral("ossRegion")) };
}

QJsonValue StsWorkspace::toJson() const
{
    // ossRegion is written as well, so the cached record holds every field that fromJson requires
    // when it reads the record back.
    return QJsonObject { { QStringLiteral("bucket"), bucket }, { QStringLiteral("prefix"), prefix },
        { QStringLiteral("region"), region }, { QStringLiteral("ossRegion"), ossRegion } };
}
