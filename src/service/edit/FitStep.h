#pragma once

#include "service/edit/fit/FitItem.h"

#include <QJsonValue>
#include <QString>

// One fitted clip of a rough-cut plan and the id of the plan step it was fitted for (of several
// steps from one source file, the first in plan order).
struct FitStep {
    FitStep(QString seqId, FitItem item);

    QString seqId;
    FitItem fitItem;

    QJsonValue toJson() const;
    // Strict: both members are required.
    static FitStep fromJson(const QJsonValue& value);
};
