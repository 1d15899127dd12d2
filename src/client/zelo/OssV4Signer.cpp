/*
 * Builds version 4 signatures for object storage requests. A request is first put in canonical
 * form: method, encoded path, sorted query, lower-cased headers, the additional-header list and
 * the unsigned-payload marker. That form is hashed into a string to sign and signed with an
 * HMAC-SHA256 key derived from the secret through date, region, service and terminator. authorize
 * yields the headers to add to a request, and presign yields the query items of a signed address.
 * Each takes one timestamp from `now`, so the date in the scope and in the key always match it.
 */
#include "client/zelo/OssV4Signer.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QTimeZone>
#include <algorithm>

namespace {
// Qt takes the message first and the key second; swapping them would still compile but give a
// different signature.
QByteArray hmac(const QByteArray& key, const QByteArray& message)
{
    return QMessageAuthenticationCode::hash(message, key, QCryptographicHash::Sha256);
}

// Lower-case names in ascending order, joined by ";".
QString headerList(QStringList names)
{
    for (QString& name : names)
        name = name.toLower();
    names.sort();
    return names.join(QLatin1Char(';'));
}

bool isUnreserved(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_'
        || c == '.' || c == '~';
}
} // namespace

// Each UTF-8 byte outside the unreserved set becomes %XX in upper-case hex: a space gives "%20",
// "é" gives "%C3%A9". keepSlash keeps '/' literal so object keys keep their path separators.
QByteArray OssV4Signer::uriEncode(const QString& text, bool keepSlash)
{
    static const char hex[] = "0123456789ABCDEF";
    const QByteArray bytes = text.toUtf8();
    QByteArray out;
    out.reserve(bytes.size() * 3);
    for (const char c : bytes) {
        if (isUnreserved(c) || (keepSlash && c == '/')) {
            out.append(c);
        } else {
            // The cast matters where char is signed: a byte such as 0xC3 would otherwise shift as
            // a negative value and index outside the table.
            const auto byte = static_cast<unsigned char>(c);
            out.append('%');
            out.append(hex[byte >> 4]);
            out.append(hex[byte & 0x0F]);
        }
    }
    return out;
}

QString OssV4Signer::canonicalUri(const QString& bucket, const QString& key)
{
    // With no bucket the path is the root and the key is ignored.
    if (bucket.isEmpty())
        return QStringLiteral("/");
    return QLatin1Char('/') + bucket + QLatin1Char('/') + QString::fromLatin1(uriEncode(key, true));
}

QString OssV4Signer::canonicalQuery(const QueryItems& query)
{
    QList<std::pair<QByteArray, QByteArray>> encoded;
    encoded.reserve(query.size());
    for (const auto& [name, value] : query)
        encoded.append({ uriEncode(name, false), uriEncode(value, false) });
    // Sorted after encoding, by encoded name and then value, so the caller's order of items never
    // changes the signature.
    std::sort(encoded.begin(), encoded.end());
    QByteArray out;
    for (const auto& [name, value] : encoded) {
        if (!out.isEmpty())
            out.append('&');
        out.append(name);
        // An empty value gives the bare name with no "=".
        if (!value.isEmpty())
            out.append('=').append(value);
    }
    return QString::fromLatin1(out);
}

QString OssV4Signer::canonicalRequest(const Request& request)
{
    // Keyed by lower-cased name, so headers come out sorted; names that differ only in case
    // collapse, the later one replacing the earlier.
    QMap<QString, QString> lowerCased;
    for (auto it = request.headers.constBegin(); it != request.headers.constEnd(); ++it)
        lowerCased.insert(it.key().toLower(), it.value().trimmed());
    QString headers;
    for (auto it = lowerCased.constBegin(); it != lowerCased.constEnd(); ++it)
        headers += it.key() + QLatin1Char(':') + it.value() + QLatin1Char('\n');
    // The extra '\n' after the headers, each already ending in one, is the blank separator line;
    // the payload is never hashed, only marked unsigned.
    return request.method + QLatin1Char('\n') + canonicalUri(request.bucket, request.key) + QLatin1Char('\n')
        + canonicalQuery(request.query) + QLatin1Char('\n') + headers + QLatin1Char('\n')
        + headerList(request.additionalHeaders) + QLatin1Char('\n') + UNSIGNED_PAYLOAD;
}

QString OssV4Signer::scope(const QString& date, const QString& region)
{
    return date + QLatin1Char('/') + signingRegion(region) + QLatin1Char('/') + SERVICE + QLatin1Char('/')
        + TERMINATOR;
}

QString OssV4Signer::stringToSign(
    const QString& timestamp, const QString& region, const QString& canonicalRequest)
{
    const QByteArray hash
        = QCryptographicHash::hash(canonicalRequest.toUtf8(), QCryptographicHash::Sha256).toHex();
    // The first eight characters of the timestamp are its yyyyMMdd date, which the scope needs.
    return ALGORITHM + QLatin1Char('\n') + timestamp + QLatin1Char('\n') + scope(timestamp.left(8), region)
        + QLatin1Char('\n') + QString::fromLatin1(hash);
}

QByteArray OssV4Signer::signingKey(const QString& secret, const QString& date, const QString& region)
{
    // Each HMAC's output keys the next, narrowing the secret to one date, region, service and
    // terminator.
    const QByteArray dateKey = hmac(("aliyun_v4" + secret).toUtf8(), date.toUtf8());
    const QByteArray dateRegionKey = hmac(dateKey, signingRegion(region).toUtf8());
    const QByteArray dateRegionServiceKey = hmac(dateRegionKey, SERVICE.toUtf8());
    return hmac(dateRegionServiceKey, TERMINATOR.toUtf8());
}

QString OssV4Signer::signature(
    const QString& secret, const QString& timestamp, const QString& region, const QString& canonicalRequest)
{
    const QByteArray key = signingKey(secret, timestamp.left(8), region);
    return QString::fromLatin1(hmac(key, stringToSign(timestamp, region, canonicalRequest).toUtf8()).toHex());
}

QString OssV4Signer::timestamp(const QDateTime& moment)
{
    // Converted to UTC first so the local zone never shifts the stamp.
    return moment.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
}

std::optional<QDateTime> OssV4Signer::parseTimestamp(const QString& text)
{
    QDateTime moment = QDateTime::fromString(text, QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    // The size check rejects text that the format parses loosely but is not exactly 16 characters;
    // the zone is set because the parse yields local time.
    if (!moment.isValid() || text.size() != 16)
        return std::nullopt;
    moment.setTimeZone(QTimeZone::utc());
    return moment;
}

QMap<QString, QString> OssV4Signer::authorize(
    Request request, const Credentials& credentials, const QString& region, const QDateTime& now)
{
    const QString time = timestamp(now);
    QMap<QString, QString> added {
        { QStringLiteral("x-oss-date"), time },
        { QStringLiteral("x-oss-content-sha256"), UNSIGNED_PAYLOAD },
    };
    if (!credentials.securityToken.isEmpty())
        added.insert(QStringLiteral("x-oss-security-token"), credentials.securityToken);
    // Only these added headers are returned; the Authorization header is added after signing, so
    // it is not itself signed.
    request.headers.insert(added);

    QString authorization = ALGORITHM + QStringLiteral(" Credential=") + credentials.accessKeyId
        + QLatin1Char('/') + scope(time.left(8), region);
    if (!request.additionalHeaders.isEmpty())
        authorization += QStringLiteral(",AdditionalHeaders=") + headerList(request.additionalHeaders);
    authorization += QStringLiteral(",Signature=")
        + signature(credentials.accessKeySecret, time, region, canonicalRequest(request));
    added.insert(QStringLiteral("Authorization"), authorization);
    return added;
}

OssV4Signer::QueryItems OssV4Signer::presign(Request request, const Credentials& credentials,
    const QString& region, const QDateTime& now, int expiresSeconds)
{
    const QString time = timestamp(now);
    // These items go into the query before signing, so they are covered by the signature;
    // x-oss-signature is appended to a copy afterwards and is not.
    request.query.append({ QStringLiteral("x-oss-signature-version"), ALGORITHM });
    request.query.append({ QStringLiteral("x-oss-credential"),
        credentials.accessKeyId + QLatin1Char('/') + scope(time.left(8), region) });
    request.query.append({ QStringLiteral("x-oss-date"), time });
    request.query.append({ QStringLiteral("x-oss-expires"), QString::number(expiresSeconds) });
    if (!credentials.securityToken.isEmpty())
        request.query.append({ QStringLiteral("x-oss-security-token"), credentials.securityToken });
    if (!request.additionalHeaders.isEmpty())
        request.query.append(
            { QStringLiteral("x-oss-additional-headers"), headerList(request.additionalHeaders) });
    QueryItems query = request.query;
    query.append({ QStringLiteral("x-oss-signature"),
        signature(credentials.accessKeySecret, time, region, canonicalRequest(request)) });
    return query;
}

QString OssV4Signer::signingRegion(const QString& region)
{
    // "oss-xx-region" becomes "xx-region" for signing; a region without the prefix is used as is.
    return region.startsWith(QLatin1String("oss-")) ? region.mid(4) : region;
}

QString OssV4Signer::endpointHost(const QString& region)
{
    return QStringLiteral("oss-") + signingRegion(region) + QStringLiteral(".aliyuncs.com");
}
