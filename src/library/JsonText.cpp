/*
 * Serializes Qt JSON and variant values to compact log JSON by appending to one output string.
 * write() starts at writeValue, which dispatches on the variant's type: JSON types go to
 * writeJson, maps and hashes to writeMap, lists and scalars are written in place, and numbers go
 * through writeNumber. Every writer returns false at the first value it cannot express, and that
 * failure bubbles up so write() discards the partial text and gives none. All strings and keys
 * pass through quote().
 */
#include "library/JsonText.h"

#include "library/ControlEscape.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QMap>
#include <cmath>

namespace {
// Declared ahead because writeMap and writeValue call each other for nested maps.
bool writeValue(const QVariant& value, QString& out);

bool writeNumber(double d, QString& out)
{
    // JSON has no NaN or infinity, so these fail the whole write.
    if (!std::isfinite(d))
        return false;
    // Whole values under 1e15 print as integers without an exponent, 42.0 as "42"; others use the
    // shortest form that reads back as the same double, 2.5 as "2.5".
    if (std::trunc(d) == d && std::abs(d) < 1e15)
        out += QString::number(static_cast<qint64>(d));
    else
        out += QString::number(d, 'g', QLocale::FloatingPointShortest);
    return true;
}

bool writeJson(const QJsonValue& value, QString& out)
{
    switch (value.type()) {
    case QJsonValue::Null:
        out += QStringLiteral("null");
        return true;
    case QJsonValue::Bool:
        out += value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
        return true;
    case QJsonValue::Double:
        return writeNumber(value.toDouble(), out);
    case QJsonValue::String:
        out += JsonText::quote(value.toString());
        return true;
    case QJsonValue::Array: {
        out += QLatin1Char('[');
        const QJsonArray array = value.toArray();
        for (qsizetype i = 0; i < array.size(); ++i) {
            if (i)
                out += QLatin1Char(',');
            if (!writeJson(array.at(i), out))
                return false;
        }
        out += QLatin1Char(']');
        return true;
    }
    case QJsonValue::Object: {
        // QJsonObject iterates its keys in ascending order already.
        out += QLatin1Char('{');
        const QJsonObject object = value.toObject();
        bool first = true;
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (!first)
                out += QLatin1Char(',');
            first = false;
            out += JsonText::quote(it.key()) + QLatin1Char(':');
            if (!writeJson(it.value(), out))
                return false;
        }
        out += QLatin1Char('}');
        return true;
    }
    case QJsonValue::Undefined:
        break;
    }
    // Undefined has no JSON text, so it fails the write.
    return false;
}

bool writeMap(const QMap<QString, QVariant>& map, QString& out)
{
    out += QLatin1Char('{');
    bool first = true;
    // QMap iterates keys in ascending order, matching the object writer.
    for (auto it = map.begin(); it != map.end(); ++it) {
        if (!first)
            out += QLatin1Char(',');
        first = false;
        out += JsonText::quote(it.key()) + QLatin1Char(':');
        if (!writeValue(it.value(), out))
            return false;
    }
    out += QLatin1Char('}');
    return true;
}

bool writeValue(const QVariant& value, QString& out)
{
    const int type = value.metaType().id();
    switch (type) {
    // An invalid variant and a null pointer are both written as null.
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
        out += QStringLiteral("null");
        return true;
    case QMetaType::QJsonValue:
        return writeJson(value.value<QJsonValue>(), out);
    case QMetaType::QJsonObject:
        return writeJson(value.value<QJsonObject>(), out);
    case QMetaType::QJsonArray:
        return writeJson(value.value<QJsonArray>(), out);
    case QMetaType::QJsonDocument: {
        const QJsonDocument doc = value.value<QJsonDocument>();
        // A document that is not an array is written through its object.
        return doc.isArray() ? writeJson(doc.array(), out) : writeJson(doc.object(), out);
    }
    case QMetaType::QString:
        out += JsonText::quote(value.toString());
        return true;
    case QMetaType::Bool:
        out += value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
        return true;
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Long:
    case QMetaType::Short:
        out += QString::number(value.toLongLong());
        return true;
    // Unsigned types are read as unsigned so values above the signed 64-bit maximum keep their
    // digits.
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::ULong:
    case QMetaType::UShort:
        out += QString::number(value.toULongLong());
        return true;
    case QMetaType::Double:
    case QMetaType::Float:
        return writeNumber(value.toDouble(), out);
    case QMetaType::QVariantMap:
        return writeMap(value.toMap(), out);
    case QMetaType::QVariantHash: {
        const QVariantHash hash = value.toHash();
        // QHash order is arbitrary; copying into a QMap gives the ascending key order the other
        // objects use.
        QMap<QString, QVariant> sorted;
        for (auto it = hash.begin(); it != hash.end(); ++it)
            sorted.insert(it.key(), it.value());
        return writeMap(sorted, out);
    }
    case QMetaType::QVariantList: {
        out += QLatin1Char('[');
        const QVariantList list = value.toList();
        for (qsizetype i = 0; i < list.size(); ++i) {
            if (i)
                out += QLatin1Char(',');
            if (!writeValue(list.at(i), out))
                return false;
        }
        out += QLatin1Char(']');
        return true;
    }
    default:
        // Any other type, a date or a byte array say, makes the whole write give none.
        return false;
    }
}
} // namespace

std::optional<QString> JsonText::write(const QVariant& value)
{
    QString out;
    // On failure out holds a partial text, which is dropped, never returned.
    if (!writeValue(value, out))
        return std::nullopt;
    return out;
}

QString JsonText::quote(const QString& text)
{
    QString out;
    // Room for the text and its two quotes; escapes may still grow it.
    out.reserve(text.size() + 2);
    out += QLatin1Char('"');
    // A text a"b/c followed by a line feed is written as "a\"b\/c\n", with its quotes.
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '"':
            out += QStringLiteral("\\\"");
            break;
        case '\\':
            out += QStringLiteral("\\\\");
            break;
        case '/':
            out += QStringLiteral("\\/");
            break;
        default:
            // The same escapes as the log's other values; each is a JSON escape too.
            if (ControlEscape::isEscaped(c))
                out += ControlEscape::of(c);
            else
                out += c;
        }
    }
    out += QLatin1Char('"');
    return out;
}
