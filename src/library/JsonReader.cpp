/*
 * Decodes JSON objects strictly into typed values, throwing DecodingError with a dotted path that
 * names where the shape broke. A reader wraps one object and its path, and object() hands out a
 * nested reader whose path extends by the key, so an error deep down reads like
 * "user.address.city: expected a string, found null". Member accessors fetch through required()
 * and then convert with the same static readers that bare payloads use, so both kinds report
 * alike.
 */
#include "library/JsonReader.h"

#include "library/DecodingError.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <cmath>

namespace {
// Names a value's JSON type for error text; Undefined, what a lookup of an absent key yields,
// reads as "missing".
QString typeName(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Null:
        return QStringLiteral("null");
    case QJsonValue::Bool:
        return QStringLiteral("a boolean");
    case QJsonValue::Double:
        return QStringLiteral("a number");
    case QJsonValue::String:
        return QStringLiteral("a string");
    case QJsonValue::Array:
        return QStringLiteral("an array");
    case QJsonValue::Object:
        return QStringLiteral("an object");
    case QJsonValue::Undefined:
        break;
    }
    return QStringLiteral("missing");
}

[[noreturn]] void wrongType(const QJsonValue& value, const QString& path, const char* expected)
{
    // An empty path means the reader's own top-level value, shown as "<root>".
    throw DecodingError(
        QStringLiteral("%1: expected %2, found %3")
            .arg(path.isEmpty() ? QStringLiteral("<root>") : path, QLatin1String(expected), typeName(value)));
}
} // namespace

JsonReader::JsonReader(const QJsonValue& value, QString path)
    : m_path(std::move(path))
{
    if (!value.isObject())
        wrongType(value, m_path, "an object");
    m_object = value.toObject();
}

QString JsonReader::memberPath(const QString& key) const
{
    // At the top level "id" stays "id"; under "user" it becomes "user.id".
    return m_path.isEmpty() ? key : m_path + QLatin1Char('.') + key;
}

QJsonValue JsonReader::required(const QString& key) const
{
    // constFind tells absent from present-null: a member set to null is returned here and fails
    // later in its type check as "found null".
    const auto it = m_object.constFind(key);
    if (it == m_object.constEnd())
        throw DecodingError(QStringLiteral("%1: required member is missing").arg(memberPath(key)));
    return *it;
}

QString JsonReader::string(const QString& key) const
{
    return toString(required(key), memberPath(key));
}

std::optional<QString> JsonReader::optionalString(const QString& key) const
{
    // Only here does null count as absent; a member of another type still throws.
    const QJsonValue value = m_object.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    return toString(value, memberPath(key));
}

qint64 JsonReader::int64(const QString& key) const
{
    return toInt64(required(key), memberPath(key));
}

double JsonReader::number(const QString& key) const
{
    const QJsonValue value = required(key);
    if (!value.isDouble())
        wrongType(value, memberPath(key), "a number");
    return value.toDouble();
}

bool JsonReader::boolean(const QString& key) const
{
    return toBool(required(key), memberPath(key));
}

JsonReader JsonReader::object(const QString& key) const
{
    return JsonReader(required(key), memberPath(key));
}

QJsonArray JsonReader::array(const QString& key) const
{
    const QJsonValue value = required(key);
    if (!value.isArray())
        wrongType(value, memberPath(key), "an array");
    return value.toArray();
}

QList<QString> JsonReader::stringList(const QString& key) const
{
    const QJsonArray values = array(key);
    QList<QString> result;
    result.reserve(values.size());
    for (qsizetype i = 0; i < values.size(); ++i)
        result.append(toString(values.at(i), QStringLiteral("%1[%2]").arg(memberPath(key)).arg(i)));
    return result;
}

QString JsonReader::toString(const QJsonValue& value, const QString& path)
{
    if (!value.isString())
        wrongType(value, path, "a string");
    return value.toString();
}

qint64 JsonReader::toInt64(const QJsonValue& value, const QString& path)
{
    if (!value.isDouble())
        wrongType(value, path, "an integer");
    const double d = value.toDouble();
    // JSON numbers arrive as doubles: 1.5 fails as not whole, and beyond 2^53 (9007199254740992)
    // not every integer is representable, so such a value is rejected rather than read as some
    // nearby integer.
    if (std::trunc(d) != d || std::abs(d) > 9007199254740992.0)
        wrongType(value, path, "an integer");
    return value.toInteger();
}

bool JsonReader::toBool(const QJsonValue& value, const QString& path)
{
    if (!value.isBool())
        wrongType(value, path, "a boolean");
    return value.toBool();
}

std::optional<QJsonValue> JsonReader::parseFragment(const QByteArray& bytes)
{
    // QJsonDocument holds only arrays and objects: wrap the bytes in one and take its single item.
    QJsonParseError error {};
    // Bytes "1,2" parse to a two-item array and empty bytes to an empty one, and the size check
    // rejects both.
    const QJsonDocument doc = QJsonDocument::fromJson("[" + bytes + "]", &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray() || doc.array().size() != 1)
        return std::nullopt;
    return doc.array().at(0);
}
