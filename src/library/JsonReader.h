#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <optional>

// Strict, typed reading of one JSON object. Qt's own accessors convert silently (a missing member
// reads as "" or 0); every accessor here throws DecodingError instead when the member is missing or
// has another JSON type, so a record decodes whole or not at all.
class JsonReader {
public:
    // Throws when the value is not an object.
    explicit JsonReader(const QJsonValue& value, QString path = {});

    QString string(const QString& key) const;
    std::optional<QString> optionalString(const QString& key) const; // missing or null gives none
    qint64 int64(const QString& key) const;
    double number(const QString& key) const;
    bool boolean(const QString& key) const;
    JsonReader object(const QString& key) const;
    QJsonArray array(const QString& key) const;
    QList<QString> stringList(const QString& key) const;
    bool has(const QString& key) const { return m_object.contains(key); }
    const QJsonObject& json() const { return m_object; }

    // Readers of bare values, for payloads that are not objects.
    static QString toString(const QJsonValue& value, const QString& path);
    static qint64 toInt64(const QJsonValue& value, const QString& path);
    static bool toBool(const QJsonValue& value, const QString& path);

    // Parses bytes as one JSON value, a bare string, number, boolean or null at the top level
    // included. Gives none for bytes that are not exactly one JSON value.
    static std::optional<QJsonValue> parseFragment(const QByteArray& bytes);

    // The dotted member path used in error descriptions.
    QString memberPath(const QString& key) const;

private:
    QJsonValue required(const QString& key) const;

    QJsonObject m_object;
    QString m_path;
};
