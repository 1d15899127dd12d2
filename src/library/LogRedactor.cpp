#include "library/LogRedactor.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QRegularExpression>
#include <QStringList>
#include <QVariantMap>

namespace {
// A presigned storage address carries its signature and security token in its query.
QString redactAddresses(const QString& text)
{
    static const QRegularExpression signedQuery(
        QStringLiteral(R"(([?&]x-oss-(?:security-token|signature)=)[^&#\s"]*)"));
    // An expression matches nothing in a text with a lone surrogate (a JSON string may hold one,
    // escaped): it is masked as the log's UTF-8 writes it, the surrogate as "?".
    QString redacted = text.isValidUtf16() ? text : QString::fromUtf8(text.toUtf8());
    return redacted.replace(signedQuery, QStringLiteral("\\1") + LogRedactor::MASK);
}

QJsonValue redactJson(const QJsonValue& value)
{
    if (value.isObject()) {
        QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            it.value() = LogRedactor::isSecretMember(it.key()) ? QJsonValue(LogRedactor::MASK)
                                                               : redactJson(it.value());
        return object;
    }
    if (value.isArray()) {
        QJsonArray array = value.toArray();
        for (auto it = array.begin(); it != array.end(); ++it)
            *it = redactJson(*it);
        return array;
    }
    if (value.isString())
        return redactAddresses(value.toString());
    return value;
}
} // namespace

bool LogRedactor::isSecretHeader(const QString& name)
{
    return name.compare(QLatin1String("Cookie"), Qt::CaseInsensitive) == 0
        || name.compare(QLatin1String("Authorization"), Qt::CaseInsensitive) == 0;
}

bool LogRedactor::isSecretMember(const QString& name)
{
    static const QStringList secrets { QStringLiteral("sessionToken"), QStringLiteral("verificationCode"),
        QStringLiteral("accessKeySecret"), QStringLiteral("securityToken") };
    // Qt's JSON parser keeps a member name's leading U+FEFF where the name holds an escape, and
    // drops it where it does not: the log read back would show the secret's own name.
    qsizetype start = 0;
    while (start < name.size() && name.at(start) == QChar(0xFEFF))
        ++start;
    return secrets.contains(start == 0 ? name : name.mid(start));
}

QVariant LogRedactor::redactBody(const QVariant& body)
{
    switch (body.metaType().id()) {
    case QMetaType::QJsonValue:
        return QVariant::fromValue(redactJson(body.value<QJsonValue>()));
    case QMetaType::QJsonObject:
        return QVariant::fromValue(redactJson(body.value<QJsonObject>()).toObject());
    case QMetaType::QJsonArray:
        return QVariant::fromValue(redactJson(body.value<QJsonArray>()).toArray());
    case QMetaType::QJsonDocument: {
        const QJsonDocument doc = body.value<QJsonDocument>();
        return QVariant::fromValue(doc.isArray() ? redactJson(doc.array()) : redactJson(doc.object()));
    }
    case QMetaType::QVariantMap: {
        QVariantMap map = body.toMap();
        for (auto it = map.begin(); it != map.end(); ++it)
            it.value() = isSecretMember(it.key()) ? QVariant(MASK) : redactBody(it.value());
        return map;
    }
    case QMetaType::QVariantHash: {
        QVariantHash hash = body.toHash();
        for (auto it = hash.begin(); it != hash.end(); ++it)
            it.value() = isSecretMember(it.key()) ? QVariant(MASK) : redactBody(it.value());
        return hash;
    }
    case QMetaType::QVariantList: {
        QVariantList list = body.toList();
        for (auto& item : list)
            item = redactBody(item);
        return list;
    }
    default:
        return body;
    }
}

QVariant LogRedactor::redactHeaders(const QVariant& headers)
{
    if (headers.metaType().id() != QMetaType::QVariantMap)
        return headers;
    QVariantMap map = headers.toMap();
    for (auto it = map.begin(); it != map.end(); ++it) {
        if (isSecretHeader(it.key()))
            it.value() = MASK;
    }
    return map;
}
