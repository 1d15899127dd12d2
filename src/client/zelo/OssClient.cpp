#include "client/zelo/OssClient.h"

#include "client/EmptyBody.h"
#include "client/NetworkClient.h"
#include "client/OwnedReply.h"
#include "client/ReplyBody.h"
#include "client/SessionManager.h"
#include "client/zelo/OssV4Signer.h"
#include "client/zelo/PendingClientInit.h"
#include "library/Console.h"
#include "library/DecodingError.h"
#include "library/JsonReader.h"

#include <QMimeDatabase>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRegularExpression>
#include <QSaveFile>
#include <QUrl>
#include <QXmlStreamReader>
#include <qcoro/qcoronetworkreply.h>
#include <qcoro/qcorosignal.h>

namespace {
// The store is a host of its own, with connections of its own for its transfers alone.
constexpr RequestSlots::Priority SLOT_KIND = RequestSlots::Priority::background;

const QString INVALID_ADDRESS = QStringLiteral("the storage address is invalid or not allowed");

// The wrapper reports its failures and its credential saves on standard output, not in a log.
void print(const QString& line)
{
    Console::printLine(line);
}

QString describe(const std::exception& error)
{
    return QString::fromUtf8(error.what());
}

QString unwritten(const QString& settingsFile)
{
    return QStringLiteral("the settings file %1 could not be written").arg(settingsFile);
}

QString tokenKey(const QString& userId)
{
    return OssClient::stsTokenKey + QLatin1Char('_') + userId;
}

QString expireKey(const QString& userId)
{
    return OssClient::stsExpireTimeKey + QLatin1Char('_') + userId;
}

OssV4Signer::Credentials signingCredentials(const StsCredentialResponse& record)
{
    return OssV4Signer::Credentials { record.accessKeyId, record.accessKeySecret, record.securityToken };
}

// The <Code> and <Message> of the service's XML error body.
struct StorageError {
    QString code;
    QString message;
};

StorageError parseStorageError(const QByteArray& body)
{
    StorageError error;
    QXmlStreamReader xml(body);
    if (!xml.readNextStartElement() || xml.name() != QLatin1String("Error"))
        return error;
    while (xml.readNextStartElement()) {
        if (xml.name() == QLatin1String("Code"))
            error.code = xml.readElementText();
        else if (xml.name() == QLatin1String("Message"))
            error.message = xml.readElementText();
        else
            xml.skipCurrentElement();
    }
    return error;
}

// Codes by which the service says the credentials themselves are no good any more.
bool meansCredentialsUnusable(const StorageError& error)
{
    static const QStringList codes { QStringLiteral("InvalidAccessKeyId"),
        QStringLiteral("InvalidSecurityToken"), QStringLiteral("SecurityTokenExpired"),
        QStringLiteral("AccessKeyIdAndSecurityTokenNotMatch") };
    return codes.contains(error.code)
        || (error.code == QLatin1String("AccessDenied")
            && error.message.contains(QLatin1String("expired"), Qt::CaseInsensitive));
}

void reportProgress(const OssClient::Progress& onProgress, qint64 done, qint64 total)
{
    if (onProgress && total > 0)
        onProgress(static_cast<double>(done) / static_cast<double>(total));
}
} // namespace

OssClient::OssClient(NetworkClient& networkClient, SessionManager& session, Clock clock, QString endpoint)
    : m_networkClient(networkClient)
    , m_session(&session)
    , m_clock(std::move(clock))
    , m_endpoint(std::move(endpoint))
{
    // Sign-out drops the credentials; the manager, which lives as long as this client, carries the
    // connection.
    QObject::connect(
        &session, &SessionManager::userDidLogout, &m_manager, [this] { forgetAllCredentials(); });
}

OssClient::~OssClient() = default;

SessionManager& OssClient::session() const
{
    return *m_session;
}

QDateTime OssClient::now() const
{
    return m_clock ? m_clock() : QDateTime::currentDateTimeUtc();
}

QString OssClient::defaultEndpoint()
{
    return qEnvironmentVariable("ZELOX_OSS_ENDPOINT");
}

std::optional<StsWorkspace> OssClient::workspace() const
{
    if (!m_client)
        return std::nullopt;
    return m_client->credentials.workspace;
}

std::optional<QDateTime> OssClient::parseExpiry(const QString& text)
{
    QString extended = text.trimmed();
    // Qt reads the extended form only: rewrite the basic one ("20250101T120000Z") into it.
    static const QRegularExpression basic(QStringLiteral(
        R"(^(\d{4})(\d{2})(\d{2})T(\d{2})(\d{2})(\d{2})([.,]\d+)?(Z|[+-]\d{2}(?::?\d{2})?)?$)"));
    if (const auto match = basic.match(extended); match.hasMatch()) {
        extended = QStringLiteral("%1-%2-%3T%4:%5:%6%7%8")
                       .arg(match.captured(1), match.captured(2), match.captured(3), match.captured(4),
                           match.captured(5), match.captured(6), match.captured(7), match.captured(8));
    }
    const QDateTime moment = QDateTime::fromString(extended, Qt::ISODateWithMs);
    if (!moment.isValid())
        return std::nullopt;
    return moment;
}

QCoro::Task<> OssClient::saveStsToken(StsCredentialResponse record, QString userId)
{
    try {
        const QByteArray json = NetworkClient::encodeBody(record.toJson());
        co_await session().secretStore().write(tokenKey(userId), QString::fromUtf8(json));
    } catch (const std::exception& e) {
        print(QStringLiteral("保存STS令牌失败: ") + describe(e));
        co_return;
    }
    // An expiry that cannot be read is stored as 0, which the next read takes as expired; an entry
    // left from earlier credentials would otherwise vouch for these.
    const auto expiry = parseExpiry(record.expiredTime);
    const double seconds = expiry ? static_cast<double>(expiry->toMSecsSinceEpoch()) / 1000.0 : 0.0;
    QList<SessionManager::SettingsChange> changes;
    changes.append({ expireKey(userId), seconds });
    const QString file = session().settings().fileName();
    // Written off the main thread: flushing the file to disk would hold the screen.
    if (!co_await session().writeSettings(std::move(changes))) {
        print(QStringLiteral("保存STS令牌失败: ") + unwritten(file));
        co_return;
    }
    print(QStringLiteral("STS令牌已保存到沙盒，用户ID: ") + userId);
}

QCoro::Task<std::optional<StsCredentialResponse>> OssClient::loadStsToken(QString userId)
{
    std::optional<QString> json;
    try {
        json = co_await session().secretStore().read(tokenKey(userId));
    } catch (const SecretStore::ReadError& e) {
        // A cache that cannot be read is no cache: fresh credentials are asked for.
        print(QStringLiteral("从沙盒中加载STS令牌失败: ") + e.reason());
        co_return std::nullopt;
    }
    if (!json)
        co_return std::nullopt;
    const double expiry = session().settings().value(expireKey(userId), 0.0).toDouble();
    const double nowSeconds = static_cast<double>(now().toMSecsSinceEpoch()) / 1000.0;
    if (nowSeconds + EXPIRY_MARGIN_SECONDS >= expiry) {
        co_await removeCachedCredentials(userId);
        co_return std::nullopt;
    }
    try {
        const auto value = JsonReader::parseFragment(json->toUtf8());
        if (!value)
            throw DecodingError(QStringLiteral("the cached credentials are not JSON"));
        co_return StsCredentialResponse::fromJson(*value);
    } catch (const DecodingError& e) {
        print(QStringLiteral("从沙盒中加载STS令牌失败: ") + e.description());
        co_return std::nullopt;
    }
}

QCoro::Task<OssClient::Fetched> OssClient::getStsToken(QString userId)
{
    try {
        if (auto cached = co_await loadStsToken(userId))
            co_return Fetched { cached, {} };
        const EmptyBody body;
        const Cancellation sessionWork = m_sessionWork;
        const auto record = co_await m_networkClient.request<StsCredentialResponse, EmptyBody>(
            credentialPath, body, sessionWork, NetworkClient::Priority::background);
        // The user signed out (or someone else signed in) while the request was out: the
        // credentials are nobody's now and are not kept.
        if (session().getUserConfig().userId() != userId)
            co_return Fetched { std::nullopt, QStringLiteral("the user changed meanwhile") };
        co_await saveStsToken(record, userId);
        co_return Fetched { record, {} };
    } catch (const Cancellation::Cancelled&) {
        // Signed out: nothing to report.
        co_return Fetched { std::nullopt, QStringLiteral("signed out") };
    } catch (const std::exception& e) {
        print(QStringLiteral("获取STS Token失败: ") + describe(e));
        co_return Fetched { std::nullopt, describe(e) };
    }
}

QCoro::Task<OssClient::Signing> OssClient::liveClient(QString userId)
{
    if (m_client && m_client->userId == userId && now() < m_client->usableUntil)
        co_return Signing { m_client, {} };

    QString failure;
    if (m_pendingInit) {
        // One credential request at a time: whoever needs them meanwhile waits for its outcome.
        const auto pending = m_pendingInit;
        co_await qCoro(pending.get(), &PendingClientInit::finished);
        failure = pending->failure();
    } else {
        const auto pending = std::make_shared<PendingClientInit>();
        m_pendingInit = pending;
        Fetched fetched = co_await getStsToken(userId);
        // Credentials read for a user who has signed out meanwhile (or someone else signed in)
        // serve no upload.
        if (fetched.record && session().getUserConfig().userId() != userId) {
            fetched.record.reset();
            fetched.failure = QStringLiteral("the user changed meanwhile");
        }
        if (fetched.record) {
            // Until new ones are in, the credentials held stay: an address may still be signed
            // with them.
            const auto expiry = parseExpiry(fetched.record->expiredTime);
            const QDateTime end = expiry ? *expiry : now().addSecs(UNPARSED_EXPIRY_LIFETIME_SECONDS);
            m_client = StorageClient { *fetched.record, userId, end,
                expiry ? end.addSecs(-EXPIRY_MARGIN_SECONDS) : end };
            m_expiredTime = m_client->usableUntil;
        }
        failure = fetched.failure;
        m_pendingInit.reset();
        pending->finish(failure);
    }
    // Fresh credentials serve as they come, however little they have left (the server gives no
    // longer ones), as long as they have not expired.
    if (m_client && m_client->userId == userId && now() < m_client->expiry)
        co_return Signing { m_client, {} };
    if (failure.isEmpty())
        failure = QStringLiteral("the credentials expired on arrival");
    co_return Signing { std::nullopt, failure };
}

void OssClient::dropClient()
{
    m_client.reset();
    m_expiredTime.reset();
}

QCoro::Task<> OssClient::removeCachedCredentials(QString userId)
{
    QList<SessionManager::SettingsChange> changes;
    changes.append({ expireKey(userId), QVariant() });
    const QString file = session().settings().fileName();
    if (!co_await session().writeSettings(std::move(changes)))
        print(QStringLiteral("删除STS令牌失败: ") + unwritten(file));
    try {
        co_await session().secretStore().remove(tokenKey(userId));
    } catch (const std::exception& e) {
        print(QStringLiteral("删除STS令牌失败: ") + describe(e));
    }
}

void OssClient::forgetAllCredentials()
{
    // Every cached entry has its expiry in the settings, so the settings name every user with
    // cached credentials.
    QStringList userIds;
    if (m_client)
        userIds.append(m_client->userId);
    dropClient();
    const QString prefix = stsExpireTimeKey + QLatin1Char('_');
    for (const QString& key : session().settings().childKeys()) {
        if (key.startsWith(prefix))
            userIds.append(key.mid(prefix.size()));
    }
    userIds.removeDuplicates();
    for (const QString& userId : userIds)
        removeCachedCredentials(userId); // runs on by itself and catches its own failures
    // What runs for the session that ended stops where it stands.
    const Cancellation ended = m_sessionWork;
    m_sessionWork = Cancellation();
    ended.cancel();
}

std::optional<QUrl> OssClient::objectUrl(const StsWorkspace& workspace, const QString& fullKey) const
{
    const QString encodedKey = QString::fromLatin1(OssV4Signer::uriEncode(fullKey, true));
    QString address;
    if (!m_endpoint.isEmpty()) {
        QString origin = m_endpoint;
        while (origin.endsWith(QLatin1Char('/')))
            origin.chop(1);
        address = origin + QLatin1Char('/')
            + QString::fromLatin1(OssV4Signer::uriEncode(workspace.bucket, false)) + QLatin1Char('/')
            + encodedKey;
    } else {
        address = QStringLiteral("https://") + workspace.bucket + QLatin1Char('.')
            + OssV4Signer::endpointHost(workspace.region) + QLatin1Char('/') + encodedKey;
    }
    const QUrl url = QUrl::fromEncoded(address.toUtf8(), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || !NetworkClient::isAcceptableOrigin(url))
        return std::nullopt;
    return url;
}

std::optional<QNetworkRequest> OssClient::signedRequest(
    const QString& method, const StorageClient& client, const QString& fullKey, const QString& contentType)
{
    const StsWorkspace& workspace = client.credentials.workspace;
    const auto url = objectUrl(workspace, fullKey);
    if (!url)
        return std::nullopt;
    QNetworkRequest request(*url);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    // The signature and the security token travel wherever a followed redirect points, so one that
    // leaves the origin is not followed: its 3xx is the reply, and the call fails with it.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    ReplyBody::prepare(request);
    OssV4Signer::Request signing { method, workspace.bucket, fullKey, {}, {}, {} };
    if (!contentType.isEmpty()) {
        request.setRawHeader("Content-Type", contentType.toUtf8());
        signing.headers.insert(QStringLiteral("content-type"), contentType);
    }
    const auto headers
        = OssV4Signer::authorize(signing, signingCredentials(client.credentials), workspace.region, now());
    request.setTransferTimeout(m_timeoutMs);
    for (auto it = headers.constBegin(); it != headers.constEnd(); ++it)
        request.setRawHeader(it.key().toUtf8(), it.value().toUtf8());
    return request;
}

QCoro::Task<OssClient::Outcome> OssClient::outcome(
    QNetworkReply& reply, QByteArray body, StorageClient client)
{
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (OwnedReply::timedOut(reply))
        co_return Outcome { OwnedReply::timeoutText(m_timeoutMs), false };
    if (!status.isValid())
        co_return Outcome { reply.errorString(), false };
    const int code = status.toInt();
    if (code >= 200 && code <= 299)
        co_return Outcome { reply.error() == QNetworkReply::NoError ? QString() : reply.errorString(),
            false };

    const StorageError error = parseStorageError(body);
    QString description = QStringLiteral("HTTP %1").arg(code);
    if (!error.code.isEmpty())
        description += QLatin1Char(' ') + error.code;
    if (!error.message.isEmpty())
        description += QStringLiteral(": ") + error.message;
    const bool refused = meansCredentialsUnusable(error);
    if (refused && m_client && m_client->credentials.accessKeyId == client.credentials.accessKeyId) {
        dropClient();
        co_await removeCachedCredentials(client.userId);
    }
    co_return Outcome { description, refused };
}

QCoro::Task<QString> OssClient::pubObject(QString key, QByteArray data, Progress onProgress)
{
    try {
        const Cancellation none;
        Stored stored = co_await putObject(std::move(key), std::move(data), none, std::move(onProgress));
        co_return stored.fullKey;
    } catch (const Cancellation::Cancelled&) {
        co_return QString();
    }
}

QCoro::Task<OssClient::Stored> OssClient::putObject(
    QString key, QByteArray data, Cancellation cancellation, Progress onProgress)
{
    const Cancellation sessionWork = m_sessionWork;
    const QString userId = session().getUserConfig().userId();
    co_await m_slots.acquire(cancellation, SLOT_KIND);
    const RequestSlots::Held slot(m_slots, SLOT_KIND);
    // The transport always sends a content type with a body; name the one the service would infer
    // from the key.
    const QString contentType = QMimeDatabase().mimeTypeForFile(key, QMimeDatabase::MatchExtension).name();
    // Credentials refused as expired are replaced and the upload sent once more.
    for (int attempt = 0;; ++attempt) {
        cancellation.check();
        sessionWork.check();
        const Signing signing = co_await liveClient(userId);
        cancellation.check();
        sessionWork.check();
        // The cause of a failed credential request is printed where it failed.
        if (!signing.client)
            co_return Stored { {}, QStringLiteral("credentials request failed: ") + signing.failure };
        const StorageClient client = *signing.client;
        const QString fullKey = client.credentials.workspace.prefix + QLatin1Char('/') + key;
        const auto request = signedRequest(QStringLiteral("PUT"), client, fullKey, contentType);
        if (!request) {
            print(QStringLiteral("上传文件失败: ") + INVALID_ADDRESS);
            co_return Stored { {}, INVALID_ADDRESS };
        }

        const OwnedReply reply(m_manager.put(*request, data));
        const ReplyBody body(*reply, STORE_REPLY_CAP_BYTES);
        QObject::connect(reply.get(), &QNetworkReply::uploadProgress, reply.get(),
            [onProgress](qint64 sent, qint64 total) { reportProgress(onProgress, sent, total); });
        {
            const auto calledOff = reply.abortWhenCancelled(cancellation);
            const auto signedOut = reply.abortWhenCancelled(sessionWork);
            co_await qCoro(reply.get()).waitForFinished();
        }
        cancellation.check();
        sessionWork.check();
        // Cut off where it stood: whatever its status said, no answer of the store's to act on.
        if (body.tooLarge()) {
            print(QStringLiteral("上传文件失败: ") + body.tooLargeText());
            co_return Stored { {}, body.tooLargeText() };
        }
        const Outcome result = co_await outcome(*reply, body.bytes(), client);
        if (result.error.isEmpty())
            co_return Stored { fullKey, {} };
        if (result.refused && attempt == 0)
            continue;
        print(QStringLiteral("上传文件失败: ") + result.error);
        co_return Stored { {}, result.error };
    }
}

QCoro::Task<bool> OssClient::getObject(QString key, QString filePath, Progress onProgress)
{
    const Cancellation sessionWork = m_sessionWork;
    const QString userId = session().getUserConfig().userId();
    try {
        co_await m_slots.acquire(sessionWork, SLOT_KIND);
    } catch (const Cancellation::Cancelled&) {
        co_return false;
    }
    const RequestSlots::Held slot(m_slots, SLOT_KIND);
    const Signing signing = co_await liveClient(userId);
    if (!signing.client)
        co_return false;
    const StorageClient client = *signing.client;
    const QString fullKey = client.credentials.workspace.prefix + QLatin1Char('/') + key;
    const auto request = signedRequest(QStringLiteral("GET"), client, fullKey, QString());
    if (!request) {
        print(QStringLiteral("下载文件失败: ") + INVALID_ADDRESS);
        co_return false;
    }
    // Written to a temporary file that replaces filePath only once the whole object is in.
    // Unbuffered: the body comes in pieces of up to 64 KiB anyway, and a buffer's flush cut short
    // by a full disk would tell no cause.
    QSaveFile file(filePath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        print(QStringLiteral("下载文件失败: ") + file.errorString());
        co_return false;
    }

    const OwnedReply reply(m_manager.get(*request));
    QNetworkReply* raw = reply.get();
    // A 2xx body goes to the file; any other is the store's error, kept to be read.
    const ReplyBody body(*reply, STORE_REPLY_CAP_BYTES, OBJECT_CAP_BYTES, [&file](const QByteArray& chunk) {
        // A write cut short (the disk filled up part way) leaves no error of its own: the rest
        // is written again, and that write fails with the cause.
        qint64 done = 0;
        while (done < chunk.size()) {
            const qint64 written = file.write(chunk.constData() + done, chunk.size() - done);
            if (written <= 0)
                return false;
            done += written;
        }
        return true;
    });
    QObject::connect(raw, &QNetworkReply::downloadProgress, raw,
        [onProgress](qint64 received, qint64 total) { reportProgress(onProgress, received, total); });
    {
        const auto signedOut = reply.abortWhenCancelled(sessionWork);
        co_await qCoro(raw).waitForFinished();
    }
    if (sessionWork.isCancelled()) {
        file.cancelWriting();
        co_return false;
    }

    QString error;
    if (body.tooLarge())
        error = body.tooLargeText();
    else if (body.sinkFailed())
        error = file.errorString();
    else
        error = (co_await outcome(*raw, body.bytes(), client)).error;
    if (error.isEmpty() && !file.commit())
        error = file.errorString();
    if (!error.isEmpty()) {
        file.cancelWriting();
        print(QStringLiteral("下载文件失败: ") + error);
        co_return false;
    }
    co_return true;
}

QString OssClient::getObjectUrl(const QString& key)
{
    return m_client ? presignedUrl(m_client->credentials, key) : QString();
}

QString OssClient::presignedUrl(const StsCredentialResponse& credentials, const QString& key) const
{
    const auto url = objectUrl(credentials.workspace, key);
    if (!url)
        return QString();
    const OssV4Signer::Request signing { QStringLiteral("GET"), credentials.workspace.bucket, key, {}, {},
        {} };
    const auto query = OssV4Signer::presign(signing, signingCredentials(credentials),
        credentials.workspace.region, now(), PRESIGNED_URL_LIFETIME_SECONDS);
    return url->toString(QUrl::FullyEncoded) + QLatin1Char('?') + OssV4Signer::canonicalQuery(query);
}

QCoro::Task<QString> OssClient::objectAddress(QString fullKey, Cancellation cancellation)
{
    const Cancellation sessionWork = m_sessionWork;
    cancellation.check();
    const Signing signing = co_await liveClient(session().getUserConfig().userId());
    cancellation.check();
    sessionWork.check();
    if (!signing.client)
        co_return QString();
    co_return presignedUrl(signing.client->credentials, fullKey);
}
