#pragma once

#include "client/zelo/StsWorkspace.h"

#include <QJsonValue>
#include <QString>

// Temporary storage credentials from "/storage/oss/stsCredential", and the record the credential
// cache keeps (in the secret store). Every member is required when decoding.
struct StsCredentialResponse {
    QString accessKeyId;
    QString accessKeySecret;
    QString securityToken;
    QString expiredTime; // ISO 8601
    StsWorkspace workspace;

    static StsCredentialResponse fromJson(const QJsonValue& value);
    QJsonValue toJson() const;
};
