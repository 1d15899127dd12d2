/*
 * Encodes a FitStep as an object holding seqId and the fitted item's own JSON, and decodes it
 * through JsonReader, which requires both members.
 */
#include "service/edit/FitStep.h"

#include "library/JsonReader.h"

#include <QJsonObject>

FitStep::FitStep(QString seqId, FitItem item)
    : seqId(std::move(seqId))
    , fitItem(std::move(item))
{
}

QJsonValue FitStep::toJson() const
{
    return QJsonObject { { QStringLiteral("seqId"), seqId },
        { QStringLiteral("fitItem"), fitItem.toJson() } };
}

FitStep FitStep::fromJson(const QJsonValue& value)
{
    const JsonReader reader(value);
    return FitStep(reader.string(QStringLiteral("seqId")),
        FitItem::fromJson(reader.object(QStringLiteral("fitItem")).json()));
}
