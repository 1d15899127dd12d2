#pragma once

#include <QJsonValue>
#include <QString>

// The reply of "/users/loginByMobileSms". Every member is required.
struct LoginResponse {
    QString id;
    QString userName;
    QString mobile;
    QString sessionToken;

    static LoginResponse fromJson(const QJsonValue& value);
};
