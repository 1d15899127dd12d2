#pragma once

#include <QString>
#include <QVariant>

// Masks secrets before a request or reply block reaches a log: session cookies, authorization
// headers, the JSON members that carry tokens, codes or keys, wherever they are nested, and the
// signature and security token in the query of a presigned storage address inside a JSON string.
class LogRedactor {
public:
    static inline const QString MASK = QStringLiteral("***");

    static bool isSecretHeader(const QString& name);
    static bool isSecretMember(const QString& name);

    // A copy of a JSON-like value (QJsonValue/Object/Array or QVariant maps and lists) with every
    // secret member's value replaced by MASK.
    static QVariant redactBody(const QVariant& body);
    // A copy of a header map with every secret header's value replaced by MASK.
    static QVariant redactHeaders(const QVariant& headers);
};
