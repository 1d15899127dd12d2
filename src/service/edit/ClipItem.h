#pragma once

#include "service/edit/MediaItem.h"
#include "service/edit/MediaType.h"
#include "service/edit/fit/FitItem.h"
#include "service/edit/sample/SmplItem.h"

#include <QDateTime>
#include <QJsonValue>
#include <QList>
#include <QUuid>

// One clip of an editing batch: the media file it comes from and the sample frames the sampling
// worker attaches to it. Two clips are the same clip only when their ids are equal.
struct ClipItem {
    // A new clip of `origin`: fresh id, the origin's type, no samples, both times now.
    explicit ClipItem(MediaItem origin);

    QUuid id;
    MediaType type;
    MediaItem origin;
    QList<SmplItem> smplItems; // replaced once by the sampling worker
    QList<FitItem> fitItems; // never filled: fitted clips travel in the composer's plan
    QDateTime createdAt;
    QDateTime updatedAt;

    bool operator==(const ClipItem& other) const { return id == other.id; }

    QJsonValue toJson() const;
    // Strict: all seven members are required, nested records in their own coded forms.
    static ClipItem fromJson(const QJsonValue& value);
};

size_t qHash(const ClipItem& clip, size_t seed = 0);
