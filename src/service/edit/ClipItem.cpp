/*
 * Creates, encodes and decodes ClipItem records. The constructor gives a clip a new id and stamps
 * both times from the clock. toJson writes the seven members through RecordCoding. fromJson builds
 * a clip from the decoded origin, then overwrites the id, type, both lists and both times with the
 * stored values. qHash uses only the id, which matches operator==.
 */
#include "service/edit/ClipItem.h"

#include "library/JsonReader.h"
#include "service/edit/RecordCoding.h"

#include <QJsonObject>

// type is copied from the parameter before origin takes it by move, which holds because type is
// declared before origin. The clock is read twice, so the two times may differ slightly.
ClipItem::ClipItem(MediaItem origin)
    : id(RecordCoding::newId())
    , type(origin.type)
    , origin(std::move(origin))
    , createdAt(QDateTime::currentDateTime())
    , updatedAt(QDateTime::currentDateTime())
{
}

QJsonValue ClipItem::toJson() const
{
    return QJsonObject { { QStringLiteral("id"), RecordCoding::uuid(id) },
        { QStringLiteral("type"), ::toJson(type) }, { QStringLiteral("origin"), origin.toJson() },
        { QStringLiteral("smplItems"), RecordCoding::list(smplItems) },
        { QStringLiteral("fitItems"), RecordCoding::list(fitItems) },
        { QStringLiteral("createdAt"), RecordCoding::date(createdAt) },
        { QStringLiteral("updatedAt"), RecordCoding::date(updatedAt) } };
}

ClipItem ClipItem::fromJson(const QJsonValue& value)
{
    const JsonReader reader(value);
    ClipItem clip(MediaItem::fromJson(reader.object(QStringLiteral("origin")).json()));
    clip.id = RecordCoding::uuid(reader, QStringLiteral("id"));
    clip.type = mediaTypeFromJson(
        reader.json().value(QStringLiteral("type")), reader.memberPath(QStringLiteral("type")));
    clip.smplItems = RecordCoding::list<SmplItem>(reader, QStringLiteral("smplItems"));
    clip.fitItems = RecordCoding::list<FitItem>(reader, QStringLiteral("fitItems"));
    clip.createdAt = RecordCoding::date(reader, QStringLiteral("createdAt"));
    clip.updatedAt = RecordCoding::date(reader, QStringLiteral("updatedAt"));
    return clip;
}

size_t qHash(const ClipItem& clip, size_t seed)
{
    return qHash(clip.id, seed);
}
