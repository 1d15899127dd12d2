#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QMap>
#include <QString>
#include <functional>
#include <mutex>
#include <optional>
#include <variant>

// The stand-in's object storage: one bucket in one region, addressed path-style
// ("/<bucket>/<key>"). It accepts a request only when it carries a valid version 4 signature
// (in the Authorization header, or presigned in the query) made with temporary credentials it
// issued, with their security token, before they expire, for a key under the credentials' prefix.
// Objects live in files named by a hash of bucket and key, so no key can reach outside the folder.
class ObjectStore {
public:
    // Temporary credentials as issued.
    struct Grant {
        QString accessKeyId;
        QString accessKeySecret;
        QString securityToken;
        QString prefix;
        QDateTime expiresAt;
    };
    using GrantLookup = std::function<std::optional<Grant>(const QString& accessKeyId)>;

    // A refusal in the service's terms: HTTP status, error code and message.
    struct Failure {
        int status;
        QString code;
        QString message;
    };

    struct Address {
        QString bucket;
        QString key;
    };

    ObjectStore(QString folder, QString bucket, QString region, GrantLookup lookup);

    const QString& bucket() const { return m_bucket; }
    const QString& region() const { return m_region; }

    // Checks a request for an object: rawPath and rawQuery as sent (percent-encoded), headers with
    // lower-case names.
    std::variant<Address, Failure> authorize(const QString& method, const QByteArray& rawPath,
        const QByteArray& rawQuery, const QMap<QString, QString>& headers, const QDateTime& now) const;

    bool put(const Address& address, const QByteArray& data);
    std::optional<QByteArray> get(const Address& address) const;

    // The service's XML error body.
    static QByteArray errorBody(const Failure& failure, const QString& requestId);

private:
    QString objectPath(const Address& address) const;

    QString m_folder;
    QString m_bucket;
    QString m_region;
    GrantLookup m_lookup;
    mutable std::mutex m_mutex;
};
