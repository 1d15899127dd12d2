#pragma once

#include <QJsonValue>
#include <QString>

// The membership in a profile: its kind, points and period (times as the server sends them).
// Every member is required.
struct MemberInfo {
    QString type;
    qint64 pointAmount = 0;
    qint64 pointUsage = 0;
    QString startTime;
    QString endTime;

    static MemberInfo fromJson(const QJsonValue& value, const QString& path = {});
};
