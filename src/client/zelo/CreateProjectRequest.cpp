/*
 * Serialises the project-creation body with its device id and name.
 */
#include "client/zelo/CreateProjectRequest.h"

#include <QJsonObject>

QJsonValue CreateProjectRequest::toJson() const
{
    return QJsonObject { { QStringLiteral("deviceId"), deviceId }, { QStringLiteral("name"), name } };
}
