#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>

// The object-storage service's version 4 request signature (OSS4-HMAC-SHA256): a canonical form of
// the request, a text to sign made of the time, the scope and the canonical request's hash, a key
// derived step by step from the secret, the date, the region and the service, and the HMAC of the
// text under that key. The storage client signs with it and the local stand-in server checks with
// it, so both always agree on every byte. Depends on Qt Core only.
class OssV4Signer {
public:
    static inline const QString ALGORITHM = QStringLiteral("OSS4-HMAC-SHA256");
    static inline const QString UNSIGNED_PAYLOAD = QStringLiteral("UNSIGNED-PAYLOAD");
    static inline const QString SERVICE = QStringLiteral("oss");
    static inline const QString TERMINATOR = QStringLiteral("aliyun_v4_request");

    struct Credentials {
        QString accessKeyId;
        QString accessKeySecret;
        QString securityToken; // empty for long-lived keys
    };

    using QueryItems = QList<std::pair<QString, QString>>;

    // What a signature covers. Texts are plain (not percent-encoded).
    struct Request {
        QString method;
        QString bucket;
        QString key; // the object's full key
        QueryItems query;
        // Lower-case names: every x-oss-* header, content-type and content-md5 when sent, and the
        // additional headers.
        QMap<QString, QString> headers;
        QStringList additionalHeaders; // lower-case names
    };

    // Percent-encodes every byte of the UTF-8 text but the unreserved A-Z a-z 0-9 - _ . ~, in
    // upper-case hex; "/" is kept when keepSlash is set.
    static QByteArray uriEncode(const QString& text, bool keepSlash);
    // "/" + bucket + "/" + the key encoded per path segment; "/" for no bucket.
    static QString canonicalUri(const QString& bucket, const QString& key);
    // Items sorted by encoded name, then value, joined as name=value with "&"; an empty value
    // gives the bare name.
    static QString canonicalQuery(const QueryItems& query);
    static QString canonicalRequest(const Request& request);
    static QString scope(const QString& date, const QString& region);
    static QString stringToSign(
        const QString& timestamp, const QString& region, const QString& canonicalRequest);
    static QByteArray signingKey(const QString& secret, const QString& date, const QString& region);
    // Lower-case hex of the HMAC-SHA256 of the text to sign under the signing key.
    static QString signature(const QString& secret, const QString& timestamp, const QString& region,
        const QString& canonicalRequest);

    // "yyyyMMddTHHmmssZ" in UTC, the form of x-oss-date.
    static QString timestamp(const QDateTime& moment);
    static std::optional<QDateTime> parseTimestamp(const QString& text);

    // The headers a request carries to be accepted: x-oss-date, x-oss-content-sha256 and, with a
    // security token, x-oss-security-token, plus "Authorization". request.headers must already hold
    // the other signed headers (content-type, when sent).
    static QMap<QString, QString> authorize(
        Request request, const Credentials& credentials, const QString& region, const QDateTime& now);
    // The query of a presigned address for request (method, bucket, key): the signed parameters
    // and x-oss-signature last, valid for expiresSeconds from now.
    static QueryItems presign(Request request, const Credentials& credentials, const QString& region,
        const QDateTime& now, int expiresSeconds);

    // The region as it appears in a signature: a region id such as "cn-beijing" ("oss-cn-beijing"
    // is taken as the same region).
    static QString signingRegion(const QString& region);
    // The service's public host for a region, e.g. "oss-cn-beijing.aliyuncs.com".
    static QString endpointHost(const QString& region);
};
