/*
 * Decodes the SMS sign-in reply, reading four string fields through one reader.
 */
#include "client/zelo/LoginResponse.h"

#include "library/JsonReader.h"

LoginResponse LoginResponse::fromJson(const QJsonValue& value)
{
    const JsonReader reader(value);
    // Braces fill the members in declaration order: id, userName, mobile, sessionToken.
    return LoginResponse { reader.string(QStringLiteral("id")), reader.string(QStringLiteral("userName")),
        reader.string(QStringLiteral("mobile")), reader.string(QStringLiteral("sessionToken")) };
}
