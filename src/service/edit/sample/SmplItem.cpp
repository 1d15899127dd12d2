/*
 * Stores a sample frame record as a JSON object with one key per member and reads it back the same
 * way; both URLs go through RecordCoding in each direction, so a record written by toJson reads
 * back through fromJson.
 */
#include "service/edit/sample/SmplItem.h"

#include "library/JsonReader.h"
#include "service/edit/RecordCoding.h"

#include <QJsonObject>

SmplItem::SmplItem(QString projId, QUrl originURL, QUrl sampleURL, double startTimePos, qint64 startFrame,
    QString objectURL, QString subline)
    : projId(std::move(projId))
    , originURL(std::move(originURL))
    , sampleURL(std::move(sampleURL))
    , startTimePos(startTimePos)
    , startFrame(startFrame)
    , objectURL(std::move(objectURL))
    , subline(std::move(subline))
{
}

QJsonValue SmplItem::toJson() const
{
    // The key names must match those fromJson reads. Renaming one here without changing fromJson
    // leaves stored records unreadable.
    return QJsonObject { { QStringLiteral("projId"), projId },
        { QStringLiteral("originURL"), RecordCoding::url(originURL) },
        { QStringLiteral("sampleURL"), RecordCoding::url(sampleURL) },
        { QStringLiteral("startTimePos"), startTimePos }, { QStringLiteral("startFrame"), startFrame },
        { QStringLiteral("objectURL"), objectURL }, { QStringLiteral("subline"), subline } };
}

SmplItem SmplItem::fromJson(const QJsonValue& value)
{
    const JsonReader reader(value);
    // The arguments follow the constructor's order, so none of the five string or URL values may
    // be swapped. startFrame is read as a 64-bit integer rather than as a double.
    return SmplItem(reader.string(QStringLiteral("projId")),
        RecordCoding::url(reader, QStringLiteral("originURL")),
        RecordCoding::url(reader, QStringLiteral("sampleURL")), reader.number(QStringLiteral("startTimePos")),
        reader.int64(QStringLiteral("startFrame")), reader.string(QStringLiteral("objectURL")),
        reader.string(QStringLiteral("subline")));
}
