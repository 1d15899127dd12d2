#pragma once

#include "client/RequestSlots.h"
#include "client/zelo/StsCredentialResponse.h"
#include "library/Cancellation.h"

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
// for the user it fetched them for. A request is signed as it is sent, with credentials that have
// at least EXPIRY_MARGIN_SECONDS left; otherwise new ones are fetched first, one request shared by
// every caller that needs them meanwhile, and used as they come until they expire. An upload
// refused because its credentials expired is signed anew and sent once more. At most six requests
// are in flight; the rest wait their turn here, so the 60 s time-out counts from the send. A
// reply's body is read against a cap (STORE_REPLY_CAP_BYTES, OBJECT_CAP_BYTES). Signing
// out aborts everything in flight and drops the credentials. Never throws but Cancelled (for a
// call whose cancellation was set): failure is an empty key or false, and the cause is printed to
// standard output. Used on the main thread. Virtual so tests and workers can pass fakes.
class OssClient {
public:
    using Progress = std::function<void(double)>;
    using Clock = std::function<QDateTime()>;

    // endpoint: an origin such as "http://127.0.0.1:8080" that replaces the region's public host
    // (path-style addresses); empty for the public host. Plain http only to a loopback host.
    OssClient(NetworkClient& networkClient, SessionManager& session, Clock clock = {},
        QString endpoint = defaultEndpoint());
    virtual ~OssClient();
    OssClient(const OssClient&) = delete;
    OssClient& operator=(const OssClient&) = delete;

    // What an upload gave: the full key (workspace prefix + "/" + key), or "" and the cause.
    struct Stored {
        QString fullKey;
        QString failure;
    };

    // Uploads `data` under the workspace prefix + "/" + key. Throws Cancellation::Cancelled, having
    // sent nothing more, once `cancellation` is set (a request in flight is aborted) or the user
    // signs out meanwhile.
    virtual QCoro::Task<Stored> putObject(
        QString key, QByteArray data, Cancellation cancellation = {}, Progress onProgress = {});
    // The full key of putObject, or "" on any failure (also when called off).
    QCoro::Task<QString> pubObject(QString key, QByteArray data, Progress onProgress = {});
    // Yields true when the object was written whole to filePath; a failed download leaves no file.
    virtual QCoro::Task<bool> getObject(QString key, QString filePath, Progress onProgress = {});
    // A presigned GET address of the object with this full key (as pubObject returned it), valid
    // for PRESIGNED_URL_LIFETIME_SECONDS; "" while no credentials are held.
    virtual QString getObjectUrl(const QString& key);
    // The same, signed with live credentials (fetched first when those held are near their end);
    // "" when none can be had. Throws Cancellation::Cancelled as putObject does.
    virtual QCoro::Task<QString> objectAddress(QString fullKey, Cancellation cancellation = {});

    // A shorter time-out, for tests.
    void setTransferTimeout(int ms) { m_timeoutMs = ms; }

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
    // Credentials held are not used in the last minute before they expire: a request signed with
    // them might still be on its way when they do. Fresh ones are used whatever they have left.
    static constexpr int EXPIRY_MARGIN_SECONDS = 60;
    // How long a request may go without a byte moving, from its send.
    static constexpr int TRANSFER_TIMEOUT_MS = 60'000;
    // How long credentials whose expiry cannot be read are used.
    static constexpr int UNPARSED_EXPIRY_LIFETIME_SECONDS = 60;
    static constexpr int PRESIGNED_URL_LIFETIME_SECONDS = 600;
    // The most the store's reply to an upload, or its error, may hold: empty or a short XML
    // document. A reply past it is aborted and fails the call, naming its path and the bytes read.
    static constexpr qint64 STORE_REPLY_CAP_BYTES = 64 * 1024;
    // The most a downloaded object may hold: the app stores only sample frames, a few hundred
    // kilobytes at most.
    static constexpr qint64 OBJECT_CAP_BYTES = 16 * 1024 * 1024;

private:
    // The credentials the current client signs with, and the user they were fetched for.
    struct StorageClient {
        StsCredentialResponse credentials;
        QString userId;
        // When they expire (or, unreadable, are taken to), and the end of their use by requests
        // that did not fetch them.
        QDateTime expiry;
        QDateTime usableUntil;
    };
    // Credentials to sign with, or why there are none.
    struct Signing {
        std::optional<StorageClient> client;
        QString failure;
    };
    // A credential record from the cache or the server, or why there is none.
    struct Fetched {
        std::optional<StsCredentialResponse> record;
        QString failure;
    };

    SessionManager& session() const;
    QDateTime now() const;

    QCoro::Task<> saveStsToken(StsCredentialResponse record, QString userId);
    QCoro::Task<std::optional<StsCredentialResponse>> loadStsToken(QString userId);
    QCoro::Task<Fetched> getStsToken(QString userId);
    // Live credentials of `userId` for a request about to be sent (see the class comment).
    QCoro::Task<Signing> liveClient(QString userId);
    void dropClient();
    QCoro::Task<> removeCachedCredentials(QString userId);
    void forgetAllCredentials();

    std::optional<QUrl> objectUrl(const StsWorkspace& workspace, const QString& fullKey) const;
    QString presignedUrl(const StsCredentialResponse& credentials, const QString& fullKey) const;
    // A request for the object with the version 4 signature headers, or none when the address
    // cannot be made or is not allowed.
    std::optional<QNetworkRequest> signedRequest(const QString& method, const StorageClient& client,
        const QString& fullKey, const QString& contentType);
    struct Outcome {
        // "" for success.
        QString error;
        // The service said the credentials are invalid or expired.
        bool refused = false;
    };
    // The outcome of a finished reply whose body (or error body) is given: no error for a 2xx
    // reply, else its description. A reply saying the credentials are invalid or expired drops the
    // client and its cache entries, so the next call fetches new ones.
    QCoro::Task<Outcome> outcome(QNetworkReply& reply, QByteArray body, StorageClient client);

    NetworkClient& m_networkClient;
    SessionManager* m_session;
    Clock m_clock;
    QString m_endpoint;
    std::optional<StorageClient> m_client;
    std::optional<QDateTime> m_expiredTime;
    std::shared_ptr<PendingClientInit> m_pendingInit;
    // Cancelled (and replaced) when the user signs out: the work of that session stops.
    Cancellation m_sessionWork;
    int m_timeoutMs = TRANSFER_TIMEOUT_MS;
    // Also the context of the sign-out connection.
    QNetworkAccessManager m_manager;
    // Every transfer is background work, and the store's host is the store's alone: all of its
    // connections may carry transfers.
    RequestSlots m_slots { RequestSlots::CONNECTIONS_PER_HOST, RequestSlots::CONNECTIONS_PER_HOST };
};
