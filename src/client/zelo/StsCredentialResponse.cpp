/*
 * Converts the temporary credentials in both directions: fromJson decodes the server reply or the
 * cached record, and toJson writes the same key names back so that fromJson can decode the record
 * again.
 */
#include "client/zelo/StsCredentialResponse.h"

#include "library/JsonReader.h"

#include <QJsonObject>

StsCredentialResponse StsCredentialResponse::fromJson(const QJsonValue& value)
{
    const JsonReader reader(value);
    return StsCredentialResponse {
        reader.string(QStringLiteral("accessKeyId")), reader.string(QStringLiteral("accessKeySecret")),
        reader.string(QStringLiteral("securityToken")), reader.string(QStringLiteral("expiredTime")),
        StsWorkspace::fromJson(reader.object(QStringLiteral("workspace")).json(), QStringLiteral("workspace"))
    };
}

QJsonValue StsCredentialResponse::toJson() const
{
    // The key names must match those fromJson reads; the workspace nests as its own object through
    // StsWorkspace::toJson.
    return QJsonObject { { QStringLiteral("accessKeyId"), accessKeyId },
        { QStringLiteral("accessKeySecret"), accessKeySecret },
        { QStringLiteral("securityToken"), securityToken }, { QStringLiteral("expiredTime"), expiredTime },
        { QStringLiteral("workspace"), workspace.toJson() } };
}
