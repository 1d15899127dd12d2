#pragma once

#include "service/edit/sample/SmplItem.h"

#include <QJsonValue>
#include <QString>

// One numbered step of a rough-cut plan: a sample frame and the id ("RID-001", …) under which it
// was offered to the planning service.
struct SmplStep {
    SmplStep(QString seqId, SmplItem item);

    QString seqId;
    SmplItem smplItem; // its subline is the text the service read; its originURL names the source

    QJsonValue toJson() const;
    // Strict: both members are required.
    static SmplStep fromJson(const QJsonValue& value);
};
