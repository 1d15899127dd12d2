#pragma once

#include "client/zelo/MemberInfo.h"

#include <QJsonValue>
#include <QString>

// The reply of "/users/profile". Every member is required.
struct ProfileResponse {
    QString id;
    QString userName;
    QString mobile;
    MemberInfo memberInfo;

    static ProfileResponse fromJson(const QJsonValue& value);
};
