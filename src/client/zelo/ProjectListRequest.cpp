/*
 * Serializes the list request as a JSON object with the single field deviceId.
 */
#include "client/zelo/ProjectListRequest.h"

#include <QJsonObject>

QJsonValue ProjectListRequest::toJson() const
{
    return QJsonObject { { QStringLiteral("deviceId"), deviceId } };
}
