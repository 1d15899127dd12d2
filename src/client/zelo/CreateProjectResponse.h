#pragma once

#include <QJsonValue>
#include <QString>

// The reply of "/project/create": the new project's id (required).
struct CreateProjectResponse {
    QString projId;

    static CreateProjectResponse fromJson(const QJsonValue& value);
};
