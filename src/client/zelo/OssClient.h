#pragma once

#include "client/zelo/StsCredentialResponse.h"

#include <QByteArray>
#include <QDateTime>
#include <QNetworkAccessManager>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

class NetworkClient;
class PendingClientInit;
class QNetworkReply;
class QNetworkRequest;
class QUrl;
class SessionManager;

// The door to object storage: uploads bytes under the workspace prefix, downloads an object into a
// file and makes a short-lived signed address of a stored object. It speaks the storage service's
// REST protocol with version 4 signatures, using temporary credentials from the API server that it
// caches per user (the record in the secret store, its expiry in the settings) and keeps in memory
// until 300 s before they expire, for the user it fetched them for. Never throws: failure is an
// empty key or false, and the cause is printed to standard output. Used on the main thread.
// Virtual so tests and workers can pass fakes.
class OssClient {
public:
    using Progress = std::function<void(double)>;
    using Clock = std::function<QDateTime()>;

    // The registry's client: the shared session store, the system clock and the endpoint from the
    // environment.
    explicit OssClient(NetworkClient& networkClient);
    // endpoint: an origin such as "http://127.0.0.1:8080" that replaces the region's public host
    // (path-style addresses); empty for the public host. Plain http only to a loopback host.
    OssClient(NetworkClient& networkClient, SessionManager& session, Clock clock = {},
        QString endpoint = defaultEndpoint());
    virtual ~OssClient();
    OssClient(const OssClient&) = delete;
    OssClient& operator=(const OssClient&) = delete;

    // Yields the full key (workspace prefix + "/" + key), or "" on any failure.
    virtual QCoro::Task<QString> pubObject(QString key, QByteArray data, Progress onProgress = {});
    // Yields true when the object was written whole to filePath; a failed download leaves no file.
    virtual QCoro::Task<bool> getObject(QString key, QString filePath, Progress onProgress = {});
    // A presigned GET address of the object with this full key (as pubObject returned it), valid
    // for PRESIGNED_URL_LIFETIME_SECONDS; "" while no credentials are held.
    virtual QString getObjectUrl(const QString& key);

    NetworkClient& networkClient() const { return m_networkClient; }

    // The state of the in-memory client.
    bool hasClient() const { return m_client.has_value(); }
    std::optional<QDateTime> expiredTime() const { return m_expiredTime; }
    std::optional<StsWorkspace> workspace() const;

    // ZELOX_OSS_ENDPOINT, or "".
    static QString defaultEndpoint();
    // Any ISO 8601 date and time (extended or basic form, fractional seconds, Z or an offset).
    static std::optional<QDateTime> parseExpiry(const QString& text);

    static inline const QString stsTokenKey = QStringLiteral("STS_TOKEN");
    static inline const QString stsExpireTimeKey = QStringLiteral("STS_EXPIRE_TIME");
    static inline const QString credentialPath = QStringLiteral("/storage/oss/stsCredential");
    // Credentials are not used in the last 300 s before they expire.
    static constexpr int EXPIRY_MARGIN_SECONDS = 300;
    // How long credentials whose expiry cannot be read are used.
    static constexpr int UNPARSED_EXPIRY_LIFETIME_SECONDS = 60;
    static constexpr int PRESIGNED_URL_LIFETIME_SECONDS = 600;

private:
    // The credentials the current client signs with, and the user they were fetched for.
    struct StorageClient {
        StsCredentialResponse credentials;
        QString userId;
    };

    // session: none for the shared store, looked up at first use.
    OssClient(NetworkClient& networkClient, SessionManager* session, Clock clock, QString endpoint);

    SessionManager& session() const;
    QDateTime now() const;

    QCoro::Task<> saveStsToken(StsCredentialResponse record, QString userId);
    QCoro::Task<std::optional<StsCredentialResponse>> loadStsToken(QString userId);
    QCoro::Task<std::optional<StsCredentialResponse>> getStsToken(QString userId);
    QCoro::Task<bool> lazyInitClient();
    void dropClient();
    QCoro::Task<> removeCachedCredentials(QString userId);
    void forgetAllCredentials();

    std::optional<QUrl> objectUrl(const StsWorkspace& workspace, const QString& fullKey) const;
    // A request for the object with the version 4 signature headers, or none when the address
    // cannot be made or is not allowed.
    std::optional<QNetworkRequest> signedRequest(const QString& method, const StorageClient& client,
        const QString& fullKey, const QString& contentType);
    // The outcome of a finished reply whose body (or error body) is given: "" for a 2xx reply, else
    // the error's description. A reply saying the credentials are invalid or expired drops the
    // client and its cache entries, so the next call fetches new ones.
    QCoro::Task<QString> outcome(QNetworkReply& reply, QByteArray body, StorageClient client);

    NetworkClient& m_networkClient;
    SessionManager* m_session;
    Clock m_clock;
    QString m_endpoint;
    std::optional<StorageClient> m_client;
    std::optional<QDateTime> m_expiredTime;
    std::shared_ptr<PendingClientInit> m_pendingInit;
    // Also the context of the sign-out connection.
    QNetworkAccessManager m_manager;
};
