/*
 * Checks path-style object requests signed with OssV4Signer's V4 scheme, whether the signature is
 * in the Authorization header or presigned in the query, and keeps the objects as files in one
 * folder. authorize splits the path into bucket and key, then collects the signature's claim and
 * checks its scope and time window. It then looks up the access key through the GrantLookup,
 * compares the security token, recomputes the signature, and finally limits the key to the grant's
 * prefix. The Address it returns is what put and get take, and m_mutex serialises their file
 * access. errorBody renders a Failure as an XML error document.
 */
#include "ObjectStore.h"

#include "client/zelo/OssV4Signer.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace {
// This is the largest gap allowed in either direction between the request time and now: 900
// seconds.
constexpr int MAX_CLOCK_SKEW_SECONDS = 15 * 60;
// This is the longest presigned lifetime accepted: 604800 seconds.
constexpr int MAX_PRESIGNED_SECONDS = 7 * 24 * 3600;

using Failure = ObjectStore::Failure;

Failure accessDenied(const QString& message)
{
    return Failure { 403, QStringLiteral("AccessDenied"), message };
}

Failure invalidArgument(const QString& message)
{
    return Failure { 400, QStringLiteral("InvalidArgument"), message };
}

// Pairs keep their order and duplicates are kept. Empty parts such as the middle of "a=1&&b=2" are
// skipped, and a part without '=' gets an empty value.
OssV4Signer::QueryItems parseQuery(const QByteArray& rawQuery)
{
    OssV4Signer::QueryItems items;
    for (const QByteArray& part : rawQuery.split('&')) {
        if (part.isEmpty())
            continue;
        const qsizetype equals = part.indexOf('=');
        const QByteArray name = equals < 0 ? part : part.left(equals);
        const QByteArray value = equals < 0 ? QByteArray() : part.mid(equals + 1);
        items.append({ QString::fromUtf8(QByteArray::fromPercentEncoding(name)),
            QString::fromUtf8(QByteArray::fromPercentEncoding(value)) });
    }
    return items;
}

// The first match wins. An absent name gives a null QString, which compares equal to an empty one,
// so callers treat absent and empty alike.
QString queryValue(const OssV4Signer::QueryItems& items, const QString& name)
{
    for (const auto& [key, value] : items) {
        if (key == name)
            return value;
    }
    return QString();
}

// The parts of "Credential=<id>/<date>/<region>/oss/aliyun_v4_request".
struct Credential {
    QString accessKeyId;
    QString date;
    QString region;
};

// Exactly five slash-separated parts are required, with the fixed service and terminator and a
// non-empty key id. The date and region are checked later, against the timestamp and the store's
// region.
std::optional<Credential> parseCredential(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char('/'));
    if (parts.size() != 5 || parts[3] != OssV4Signer::SERVICE || parts[4] != OssV4Signer::TERMINATOR
        || parts[0].isEmpty())
        return std::nullopt;
    return Credential { parts[0], parts[1], parts[2] };
}

// What the signature of a request claims, from its header or its query.
struct Claim {
    Credential credential;
    QString timestamp;
    QString securityToken;
    QString signature;
    QStringList additionalHeaders;
    OssV4Signer::QueryItems signedQuery;
};

// In the header form, the whole query belongs to the signed request.
std::variant<Claim, Failure> headerClaim(
    const QMap<QString, QString>& headers, const OssV4Signer::QueryItems& query, const QDateTime& now)
{
    const QString authorization = headers.value(QStringLiteral("authorization"));
    if (!authorization.startsWith(OssV4Signer::ALGORITHM + QLatin1Char(' ')))
        return accessDenied(QStringLiteral("The request carries no OSS4-HMAC-SHA256 signature."));
    Claim claim;
    std::optional<Credential> credential;
    for (const QString& field :
        authorization.mid(OssV4Signer::ALGORITHM.size() + 1).split(QLatin1Char(','))) {
        const QString trimmed = field.trimmed();
        // A field without '=' yields the whole field as both its name and its value. A later field
        // with the same name overwrites an earlier one.
        const qsizetype equals = trimmed.indexOf(QLatin1Char('='));
        const QString name = trimmed.left(equals);
        const QString value = trimmed.mid(equals + 1);
        if (name == QLatin1String("Credential"))
            credential = parseCredential(value);
        else if (name == QLatin1String("AdditionalHeaders"))
            claim.additionalHeaders = value.split(QLatin1Char(';'), Qt::SkipEmptyParts);
        else if (name == QLatin1String("Signature"))
            claim.signature = value;
    }
    if (!credential || claim.signature.isEmpty())
        return invalidArgument(QStringLiteral("The Authorization header is malformed."));
    claim.credential = *credential;
    claim.timestamp = headers.value(QStringLiteral("x-oss-date"));
    const auto moment = OssV4Signer::parseTimestamp(claim.timestamp);
    if (!moment)
        return accessDenied(QStringLiteral("The request has no valid x-oss-date header."));
    // A timestamp more than 15 minutes ahead of now or behind it is refused.
    if (qAbs(moment->secsTo(now)) > MAX_CLOCK_SKEW_SECONDS)
        return Failure { 403, QStringLiteral("RequestTimeTooSkewed"),
            QStringLiteral("The difference between the request time and the current time is too large.") };
    // Only unsigned payloads are accepted, so the body is never hashed here.
    if (headers.value(QStringLiteral("x-oss-content-sha256")) != OssV4Signer::UNSIGNED_PAYLOAD)
        return invalidArgument(QStringLiteral("x-oss-content-sha256 must be UNSIGNED-PAYLOAD."));
    claim.securityToken = headers.value(QStringLiteral("x-oss-security-token"));
    claim.signedQuery = query;
    return claim;
}

std::variant<Claim, Failure> queryClaim(const OssV4Signer::QueryItems& query, const QDateTime& now)
{
    if (queryValue(query, QStringLiteral("x-oss-signature-version")) != OssV4Signer::ALGORITHM)
        return invalidArgument(QStringLiteral("x-oss-signature-version must be OSS4-HMAC-SHA256."));
    const auto credential = parseCredential(queryValue(query, QStringLiteral("x-oss-credential")));
    if (!credential)
        return invalidArgument(QStringLiteral("x-oss-credential is malformed."));
    Claim claim;
    claim.credential = *credential;
    claim.timestamp = queryValue(query, QStringLiteral("x-oss-date"));
    const auto moment = OssV4Signer::parseTimestamp(claim.timestamp);
    bool expiresRead = false;
    const int expires = queryValue(query, QStringLiteral("x-oss-expires")).toInt(&expiresRead);
    // The lifetime must be between 1 and 604800 seconds.
    if (!moment || !expiresRead || expires < 1 || expires > MAX_PRESIGNED_SECONDS)
        return invalidArgument(QStringLiteral("x-oss-date or x-oss-expires is missing or invalid."));
    // A presigned request is valid from 15 minutes before its signed time until that time plus
    // expires. For a signed time of 12:00:00 with expires 3600, it is accepted from 11:45:00
    // through 13:00:00.
    if (now < moment->addSecs(-MAX_CLOCK_SKEW_SECONDS) || now > moment->addSecs(expires))
        return accessDenied(QStringLiteral("Request has expired."));
    claim.securityToken = queryValue(query, QStringLiteral("x-oss-security-token"));
    claim.signature = queryValue(query, QStringLiteral("x-oss-signature"));
    claim.additionalHeaders = queryValue(query, QStringLiteral("x-oss-additional-headers"))
                                  .split(QLatin1Char(';'), Qt::SkipEmptyParts);
    // The signature is the only query item left out of what was signed.
    for (const auto& item : query) {
        if (item.first != QLatin1String("x-oss-signature"))
            claim.signedQuery.append(item);
    }
    return claim;
}

bool sameText(const QString& a, const QString& b)
{
    // Compares every byte, so the time taken tells nothing about where the texts differ.
    const QByteArray x = a.toUtf8();
    const QByteArray y = b.toUtf8();
    // Texts of different UTF-8 length return false at once.
    if (x.size() != y.size())
        return false;
    unsigned char difference = 0;
    for (qsizetype i = 0; i < x.size(); ++i)
        difference |= static_cast<unsigned char>(x[i] ^ y[i]);
    return difference == 0;
}
} // namespace

ObjectStore::ObjectStore(QString folder, QString bucket, QString region, GrantLookup lookup)
    : m_folder(std::move(folder))
    , m_bucket(std::move(bucket))
    , m_region(std::move(region))
    , m_lookup(std::move(lookup))
{
    // The result of mkpath is not checked, so a missing folder only shows up later when put fails.
    QDir().mkpath(m_folder);
}

std::variant<ObjectStore::Address, ObjectStore::Failure> ObjectStore::authorize(const QString& method,
    const QByteArray& rawPath, const QByteArray& rawQuery, const QMap<QString, QString>& headers,
    const QDateTime& now) const
{
    // The path must be "/bucket/key". The key is decoded after the split, so "/b/a%2Fc" gives
    // bucket "b" and key "a/c". "/b" alone gives an empty key and is refused below.
    if (!rawPath.startsWith('/'))
        return invalidArgument(QStringLiteral("The address is not path-style."));
    const qsizetype slash = rawPath.indexOf('/', 1);
    Address address;
    address.bucket
        = QString::fromUtf8(QByteArray::fromPercentEncoding(rawPath.mid(1, slash < 0 ? -1 : slash - 1)));
    if (slash > 0)
        address.key = QString::fromUtf8(QByteArray::fromPercentEncoding(rawPath.mid(slash + 1)));
    // Only the one configured bucket exists.
    if (address.bucket != m_bucket)
        return Failure { 404, QStringLiteral("NoSuchBucket"),
            QStringLiteral("The specified bucket does not exist.") };
    if (address.key.isEmpty())
        return invalidArgument(QStringLiteral("The object key is empty."));

    const OssV4Signer::QueryItems query = parseQuery(rawQuery);
    // A non-empty x-oss-signature query value selects the presigned form; otherwise the
    // Authorization header is read.
    const bool presigned = !queryValue(query, QStringLiteral("x-oss-signature")).isEmpty();
    const auto claimed = presigned ? queryClaim(query, now) : headerClaim(headers, query, now);
    if (const auto* failure = std::get_if<Failure>(&claimed))
        return *failure;
    const Claim& claim = std::get<Claim>(claimed);
    // The credential's date must equal the first eight characters of the signed timestamp.
    if (claim.credential.date != claim.timestamp.left(8) || claim.credential.region != m_region)
        return invalidArgument(QStringLiteral("The credential scope does not match the request."));

    // The checks run in a fixed order: key, token, expiry, signature, then prefix. The first one
    // that fails decides the reported Failure.
    const auto grant = m_lookup(claim.credential.accessKeyId);
    if (!grant)
        return Failure { 403, QStringLiteral("InvalidAccessKeyId"),
            QStringLiteral("The OSS Access Key Id you provided does not exist in our records.") };
    // A request without a token compares empty text, so it passes only when the grant's token is
    // also empty.
    if (!sameText(claim.securityToken, grant->securityToken))
        return Failure { 403, QStringLiteral("InvalidSecurityToken"),
            QStringLiteral("The security token you provided is invalid.") };
    // expiresAt itself already counts as expired.
    if (now >= grant->expiresAt)
        return Failure { 403, QStringLiteral("SecurityTokenExpired"),
            QStringLiteral("The security token you provided has expired.") };

    OssV4Signer::Request request { method, address.bucket, address.key, claim.signedQuery, {},
        claim.additionalHeaders };
    // Every x-oss- header is signed, along with content-type, content-md5 and the headers named in
    // AdditionalHeaders. The map is read with lowercase names, so its keys are expected in
    // lowercase.
    for (auto it = headers.constBegin(); it != headers.constEnd(); ++it) {
        const QString& name = it.key();
        if (name.startsWith(QLatin1String("x-oss-")) || name == QLatin1String("content-type")
            || name == QLatin1String("content-md5") || claim.additionalHeaders.contains(name))
            request.headers.insert(name, it.value());
    }
    const QString expected = OssV4Signer::signature(
        grant->accessKeySecret, claim.timestamp, m_region, OssV4Signer::canonicalRequest(request));
    if (!sameText(expected, claim.signature))
        return Failure { 403, QStringLiteral("SignatureDoesNotMatch"),
            QStringLiteral(
                "The request signature we calculated does not match the signature you provided.") };
    // The key must start with the prefix followed by '/'. Prefix "u1" allows "u1/a.mp4", but not
    // "u10/a.mp4" or "u1" itself.
    if (!address.key.startsWith(grant->prefix + QLatin1Char('/')))
        return accessDenied(QStringLiteral("The credentials do not allow access to this key."));
    return address;
}

QString ObjectStore::objectPath(const Address& address) const
{
    // The file name is the 64-character hex SHA-256 of the bucket, a newline and the key, so no
    // key, whatever it contains, forms a path outside the folder.
    const QByteArray name = QCryptographicHash::hash(
        (address.bucket + QLatin1Char('\n') + address.key).toUtf8(), QCryptographicHash::Sha256)
                                .toHex();
    return QDir(m_folder).filePath(QString::fromLatin1(name));
}

bool ObjectStore::put(const Address& address, const QByteArray& data)
{
    std::lock_guard lock(m_mutex);
    QSaveFile file(objectPath(address));
    // QSaveFile writes to a temporary file and replaces the object only on commit. A failed write
    // therefore leaves the previous object intact.
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size() && file.commit();
}

std::optional<QByteArray> ObjectStore::get(const Address& address) const
{
    std::lock_guard lock(m_mutex);
    QFile file(objectPath(address));
    // A missing or unreadable object gives nullopt, while an empty object gives an empty array.
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

QByteArray ObjectStore::errorBody(const Failure& failure, const QString& requestId)
{
    // toHtmlEscaped escapes <, >, & and ", which is enough for XML element text.
    const auto escape = [](const QString& text) { return text.toHtmlEscaped().toUtf8(); };
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Error>\n  <Code>" + escape(failure.code)
        + "</Code>\n  <Message>" + escape(failure.message) + "</Message>\n  <RequestId>" + escape(requestId)
        + "</RequestId>\n</Error>\n";
}
