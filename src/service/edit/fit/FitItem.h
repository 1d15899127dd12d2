#pragma once

#include <QJsonValue>
#include <QString>
#include <QUrl>

// One fitted clip: a portrait movie in the project's fit folder made from one source file.
struct FitItem {
    FitItem(
        QString projId, QUrl originURL, QUrl fitURL, double startTimePos, qint64 startFrame, double duration);

    QString projId;
    QUrl originURL; // the source file
    QUrl fitURL; // the clip file
    double startTimePos; // seconds into the source at which the clip starts (always 0.0)
    qint64 startFrame; // the source frame at which the clip starts (always 0)
    double duration; // 0.7 for a photo; the source's own length for a video

    QJsonValue toJson() const;
    // Strict: all six members are required.
    static FitItem fromJson(const QJsonValue& value);
};
