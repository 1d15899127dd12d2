/*
 * Decodes the project-creation reply by reading its projId as a string.
 */
#include "client/zelo/CreateProjectResponse.h"

#include "library/JsonReader.h"

CreateProjectResponse CreateProjectResponse::fromJson(const QJsonValue& value)
{
    return CreateProjectResponse { JsonReader(value).string(QStringLiteral("projId")) };
}
