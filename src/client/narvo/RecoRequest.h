#pragma once

#include <QJsonValue>
#include <QList>
#include <QString>

// Body of "/narvo/recoSmpl": the addresses of the frames to describe.
struct RecoRequest {
    QList<QString> images;

    QJsonValue toJson() const;
};
