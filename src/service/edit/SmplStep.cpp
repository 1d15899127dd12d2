/*
 * Turns a plan step into a JSON object with the keys "seqId" and "smplItem", and reads it back,
 * leaving the item's own form to SmplItem.
 */
#include "service/edit/SmplStep.h"

#include "library/JsonReader.h"

#include <QJsonObject>

SmplStep::SmplStep(QString seqId, SmplItem item)
    : seqId(std::move(seqId))
    , smplItem(std::move(item))
{
}

QJsonValue SmplStep::toJson() const
{
    return QJsonObject { { QStringLiteral("seqId"), seqId },
        { QStringLiteral("smplItem"), smplItem.toJson() } };
}

SmplStep SmplStep::fromJson(const QJsonValue& value)
{
    const JsonReader reader(value);
    // Reads the same two keys that toJson writes.
    return SmplStep(reader.string(QStringLiteral("seqId")),
        SmplItem::fromJson(reader.object(QStringLiteral("smplItem")).json()));
}
