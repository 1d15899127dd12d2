/*
 * Holds one rough cut's title, narrative, plan steps, fitted clips and movie address, and maps it
 * to and from a JSON object with the same five keys.
 */
#include "service/edit/RehearsalItem.h"

#include "library/JsonReader.h"
#include "service/edit/RecordCoding.h"

#include <QJsonObject>

RehearsalItem::RehearsalItem(
    QString title, QString narrative, QList<SmplStep> smplSteps, QList<FitStep> fitSteps, QUrl finVideo)
    : title(std::move(title))
    , narrative(std::move(narrative))
    , smplSteps(std::move(smplSteps))
    , fitSteps(std::move(fitSteps))
    , finVideo(std::move(finVideo))
{
}

QJsonValue RehearsalItem::toJson() const
{
    // Each list member is coded by its own toJson.
    return QJsonObject { { QStringLiteral("title"), title }, { QStringLiteral("narrative"), narrative },
        { QStringLiteral("smplSteps"), RecordCoding::list(smplSteps) },
        { QStringLiteral("fitSteps"), RecordCoding::list(fitSteps) },
        { QStringLiteral("finVideo"), RecordCoding::url(finVideo) } };
}

RehearsalItem RehearsalItem::fromJson(const QJsonValue& value)
{
    const JsonReader reader(value);
    // Any missing or malformed member throws; finVideo must be a non-empty valid URL, and each
    // step decodes through its own fromJson.
    return RehearsalItem(reader.string(QStringLiteral("title")), reader.string(QStringLiteral("narrative")),
        RecordCoding::list<SmplStep>(reader, QStringLiteral("smplSteps")),
        RecordCoding::list<FitStep>(reader, QStringLiteral("fitSteps")),
        RecordCoding::url(reader, QStringLiteral("finVideo")));
}
