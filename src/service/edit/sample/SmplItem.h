#pragma once

#include <QJsonValue>
#include <QString>
#include <QUrl>

// One sample frame of a media file: a small JPEG taken from an image, or from a video at a chosen
// moment. The upload fills objectURL, the planning service's description fills subline.
struct SmplItem {
    SmplItem(QString projId, QUrl originURL, QUrl sampleURL, double startTimePos, qint64 startFrame,
        QString objectURL, QString subline);

    QString projId;
    QUrl originURL; // the source media file
    QUrl sampleURL; // the JPEG frame on disk
    double startTimePos; // seconds into the source at which the frame was asked for; 0.0 for an image
    qint64 startFrame; // that moment's frame number; 0 for an image
    QString objectURL; // the full object-storage key once uploaded, else ""
    QString subline; // the description once obtained, else ""

    QJsonValue toJson() const;
    // Strict: all seven members are required.
    static SmplItem fromJson(const QJsonValue& value);
};
