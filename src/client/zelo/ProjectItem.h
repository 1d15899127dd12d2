#pragma once

#include <QJsonValue>
#include <QString>
#include <optional>

// One project of the list reply. Every member is required but cover, which may be missing or null.
struct ProjectItem {
    QString projId;
    qint64 imageCount = 0;
    qint64 videoCount = 0;
    QString createTime; // as the server sends it
    QString subject;
    std::optional<QString> cover;
    QString name;

    static ProjectItem fromJson(const QJsonValue& value, const QString& path = {});
};
