#pragma once

#include <QJsonValue>
#include <QString>

// Where the temporary storage credentials may write: the bucket, the key prefix every object goes
// under, and the storage region. Every member is required when decoding.
struct StsWorkspace {
    QString bucket;
    QString prefix;
    QString region; // the region id, e.g. "cn-beijing": it picks the endpoint and signs requests
    QString ossRegion; // kept as sent; nothing reads it

    static StsWorkspace fromJson(const QJsonValue& value, const QString& path = {});
    QJsonValue toJson() const;
};
