#pragma once

#include <QJsonValue>
#include <QString>

// Body of "/project/list".
struct ProjectListRequest {
    QString deviceId;

    QJsonValue toJson() const;
};
