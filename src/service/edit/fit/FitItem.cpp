/*
 * Builds a FitItem and turns it to and from a JSON object of six keys, with both addresses coded
 * by RecordCoding, so toJson and fromJson must agree on every key name.
 */
#include "service/edit/fit/FitItem.h"

#include "library/JsonReader.h"
#include "service/edit/RecordCoding.h"

#include <QJsonObject>

FitItem::FitItem(
    QString projId, QUrl originURL, QUrl fitURL, double startTimePos, qint64 startFrame, double duration)
    : projId(std::move(projId))
    , originURL(std::move(originURL))
    , fitURL(std::move(fitURL))
    , startTimePos(startTimePos)
    , startFrame(startFrame)
    , duration(duration)
{
}

QJsonValue FitItem::toJson() const
{
    // fromJson reads these same six keys, so renaming a key here alone breaks the reading of
    // stored records.
    return QJsonObject { { QStringLiteral("projId"), projId },
        { QStringLiteral("originURL"), RecordCoding::url(originURL) },
        { QStringLiteral("fitURL"), RecordCoding::url(fitURL) },
        { QStringLiteral("startTimePos"), startTimePos }, { QStringLiteral("startFrame"), startFrame },
        { QStringLiteral("duration"), duration } };
}

FitItem FitItem::fromJson(const QJsonValue& value)
{
    const JsonReader reader(value);
    // Arguments follow the constructor's order; startFrame is read as a 64-bit integer and the
    // other numbers as doubles.
    return FitItem(reader.string(QStringLiteral("projId")),
        RecordCoding::url(reader, QStringLiteral("originURL")),
        RecordCoding::url(reader, QStringLiteral("fitURL")), reader.number(QStringLiteral("startTimePos")),
        reader.int64(QStringLiteral("startFrame")), reader.number(QStringLiteral("duration")));
}
