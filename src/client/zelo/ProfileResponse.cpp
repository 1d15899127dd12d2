/*
 * Decodes the profile reply field by field, handing the nested memberInfo object to its own
 * decoder under the path "memberInfo".
 */
#include "client/zelo/ProfileResponse.h"

#include "library/JsonReader.h"

ProfileResponse ProfileResponse::fromJson(const QJsonValue& value)
{
    const JsonReader reader(value);
    return ProfileResponse { reader.string(QStringLiteral("id")), reader.string(QStringLiteral("userName")),
        reader.string(QStringLiteral("mobile")),
        MemberInfo::fromJson(
            reader.object(QStringLiteral("memberInfo")).json(), QStringLiteral("memberInfo")) };
}
