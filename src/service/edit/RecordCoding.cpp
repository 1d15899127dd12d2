/*
 * Encodes and strictly decodes the UUID, URL and time forms of the media records; times count
 * seconds from a fixed UTC reference date.
 */
#include "service/edit/RecordCoding.h"

#include "library/DecodingError.h"

#include <QTimeZone>
#include <cmath>

namespace {
const QDateTime& referenceDate()
{
    static const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc());
    return reference;
}
} // namespace

QJsonValue RecordCoding::uuid(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

QUuid RecordCoding::uuid(const JsonReader& reader, const QString& key)
{
    const QString text = reader.string(key);
    const QUuid id = QUuid::fromString(text);
    // fromString also takes braces; the coded form never has them.
    if (id.isNull() || text.size() != 36)
        throw DecodingError(QStringLiteral("%1: \"%2\" is not a UUID").arg(reader.memberPath(key), text));
    return id;
}

QJsonValue RecordCoding::url(const QUrl& url)
{
    return url.toString(QUrl::FullyEncoded);
}

QUrl RecordCoding::url(const JsonReader& reader, const QString& key)
{
    const QString text = reader.string(key);
    const QUrl url(text, QUrl::StrictMode);
    if (text.isEmpty() || !url.isValid())
        throw DecodingError(QStringLiteral("%1: \"%2\" is not a URL").arg(reader.memberPath(key), text));
    return url;
}

QJsonValue RecordCoding::date(const QDateTime& time)
{
    // Whole milliseconds become fractional seconds; times before the reference come out negative.
    return static_cast<double>(referenceDate().msecsTo(time)) / 1000.0;
}

QDateTime RecordCoding::date(const JsonReader& reader, const QString& key)
{
    const double seconds = reader.number(key);
    // Rounds to the nearest millisecond, so 2.5004 s gives 2500 ms; the result is expressed in
    // local time.
    return referenceDate().addMSecs(std::llround(seconds * 1000.0)).toLocalTime();
}

QUuid RecordCoding::newId()
{
    // A random (version 4) UUID.
    return QUuid::createUuid();
}
