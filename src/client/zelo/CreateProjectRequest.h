/*
 * Declares the project-creation body: a device id and a project name.
 */
#pragma once

#include <QJsonValue>
#include <QString>

// Body of "/project/create".
struct CreateProjectRequest {
    QString deviceId;
    QString name;

    QJsonValue toJson() const;
};
