#pragma once

#include "library/JsonReader.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonValue>
#include <QList>
#include <QUrl>
#include <QUuid>

// The coded forms shared by the media records: a UUID as its upper-case canonical text, a file
// address as its absolute URL text, a time as seconds since 2001-01-01 00:00:00 UTC (a number).
// Readers are strict and throw DecodingError for a missing member or a malformed value.
class RecordCoding {
public:
    RecordCoding() = delete;

    static QJsonValue uuid(const QUuid& id);
    static QUuid uuid(const JsonReader& reader, const QString& key);

    static QJsonValue url(const QUrl& url);
    static QUrl url(const JsonReader& reader, const QString& key);

    static QJsonValue date(const QDateTime& time);
    static QDateTime date(const JsonReader& reader, const QString& key);

    // A list of records, each in its own coded form (T::toJson / T::fromJson).
    template <typename T> static QJsonValue list(const QList<T>& records)
    {
        QJsonArray array;
        for (const T& record : records)
            array.append(record.toJson());
        return array;
    }
    template <typename T> static QList<T> list(const JsonReader& reader, const QString& key)
    {
        const QJsonArray array = reader.array(key);
        QList<T> records;
        records.reserve(array.size());
        for (const QJsonValue& value : array)
            records.append(T::fromJson(value));
        return records;
    }

    // A new random UUID.
    static QUuid newId();
};
