// The stand-in server through the app's own clients and through raw requests: sign-in and
// sessions, realistic errors, persistence across restarts, the object store's signature checks,
// and the planning service.
#include "client/APIError.h"
#include "client/EmptyBody.h"
#include "client/MemorySecretStore.h"
#include "client/NetworkClient.h"
#include "client/SessionManager.h"
#include "client/narvo/NarvoClient.h"
#include "client/zelo/OssClient.h"
#include "client/zelo/OssV4Signer.h"
#include "client/zelo/ProjectClient.h"
#include "client/zelo/StsCredentialResponse.h"
#include "client/zelo/UserClient.h"
#include "support/StandinServer.h"
#include "support/TaskRunner.h"
#include "support/TestLogs.h"

#include <QBuffer>
#include <QDirIterator>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>
#include <functional>
#include <httplib.h>
#include <sys/stat.h>

namespace {
struct RawReply {
    // Stays 0 when the request did not finish within 30 s.
    int status = 0;
    QByteArray body;

    // The <Code> of a storage error, or the "code" of an API envelope.
    QString code() const
    {
        // Storage errors are XML with a <Code> element; any other body is read as a JSON envelope,
        // and a body that is neither yields an empty string.
        const auto match
            = QRegularExpression(QStringLiteral("<Code>([^<]*)</Code>")).match(QString::fromUtf8(body));
        if (match.hasMatch())
            return match.captured(1);
        return QJsonDocument::fromJson(body).object().value(QStringLiteral("code")).toString();
    }
};

RawReply send(QNetworkAccessManager& manager, const QByteArray& method, const QNetworkRequest& request,
    const QByteArray& body = {})
{
    // The reply is owned here and deleted when send() returns, also on the timeout path.
    std::unique_ptr<QNetworkReply> reply(manager.sendCustomRequest(request, method, body));
    // qWaitFor keeps the event loop running, which the reply needs in order to finish; after 30 s
    // the empty RawReply is returned.
    if (!QTest::qWaitFor([&] { return reply->isFinished(); }, 30'000))
        return {};
    return { reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll() };
}

// Runs a call that is expected to fail and says how it failed: the code of a business error, "kind
// N" for any other APIError kind, or "no error" if it succeeds. Exceptions of other types reach
// the test.
template <typename T> QString businessCode(QCoro::Task<T>&& task)
{
    try {
        TaskRunner::run(std::move(task));
    } catch (const APIError& error) {
        return error.kind() == APIError::Kind::businessError
            ? error.code()
            : QStringLiteral("kind %1").arg(static_cast<int>(error.kind()));
    }
    return QStringLiteral("no error");
}

// The HTTP status of the request behind an APIError, -1 when none is attached, and 0 when the call
// succeeds.
template <typename T> int failedStatus(QCoro::Task<T>&& task)
{
    try {
        TaskRunner::run(std::move(task));
    } catch (const APIError& error) {
        return error.underlying() ? error.underlying()->code() : -1;
    }
    return 0;
}

// The description of the request failure the call ends with, or "no error".
template <typename T> QString failure(QCoro::Task<T>&& task)
{
    try {
        TaskRunner::run(std::move(task));
    } catch (const APIError& error) {
        // Falls back to the error's own message when no request failure is attached.
        return error.underlying() ? error.underlying()->description() : QString::fromUtf8(error.what());
    }
    return QStringLiteral("no error");
}

// Encodes a one-colour image as JPEG bytes, giving uploads and describe calls a frame whose size
// and colour the test chooses.
QByteArray jpeg(QSize size, QColor colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    return bytes;
}

// A test's own sign-in state and clients, all pointed at one stand-in.
struct Client {
    // The members are built in declaration order, so session already exists when api is built over
    // it, and api exists before oss.
    explicit Client(StandinServer& server)
        : api(server.baseUrl(), session)
        , oss(api, session, {}, server.storageEndpoint())
        , endpoint(server.storageEndpoint())
    {
    }

    StsCredentialResponse credentials()
    {
        // Asks for storage credentials with the same path OssClient uses, so a test can sign
        // storage requests by hand.
        return TaskRunner::run(
            api.request<StsCredentialResponse, EmptyBody>(OssClient::credentialPath, EmptyBody {}));
    }

    // The headers of a request to the object store signed with the given credentials; tweak
    // changes the credentials it is signed with.
    QMap<QString, QString> signedHeaders(const StsCredentialResponse& c, const QString& method,
        const QString& key, const QDateTime& at, const std::function<void(OssV4Signer::Credentials&)>& tweak)
    {
        // Only a PUT carries a content-type header; it is signed, so the request must send exactly
        // this value.
        OssV4Signer::Request signing { method, c.workspace.bucket, key, {}, {}, {} };
        if (method == QLatin1String("PUT"))
            signing.headers.insert(
                QStringLiteral("content-type"), QStringLiteral("application/octet-stream"));
        OssV4Signer::Credentials credentials { c.accessKeyId, c.accessKeySecret, c.securityToken };
        // The tweak works on a copy after it is filled, so one test can sign with a wrong secret,
        // token or key id while everything else stays valid.
        if (tweak)
            tweak(credentials);
        QMap<QString, QString> headers = OssV4Signer::authorize(signing, credentials, c.workspace.region, at);
        // The signed headers are merged into the result because the signature covers them and the
        // server checks them.
        headers.insert(signing.headers);
        return headers;
    }

    QNetworkRequest storageRequest(const StsCredentialResponse& c, const QString& method, const QString& key,
        const QDateTime& at = QDateTime::currentDateTimeUtc(),
        const std::function<void(OssV4Signer::Credentials&)>& tweak = {})
    {
        // The key is encoded the same way it was signed, and fromEncoded keeps that encoding
        // instead of letting QUrl re-encode it.
        QNetworkRequest request(
            QUrl::fromEncoded((endpoint + QLatin1Char('/') + c.workspace.bucket + QLatin1Char('/')).toUtf8()
                + OssV4Signer::uriEncode(key, true)));
        const auto headers = signedHeaders(c, method, key, at, tweak);
        for (auto it = headers.begin(); it != headers.end(); ++it)
            request.setRawHeader(it.key().toUtf8(), it.value().toUtf8());
        return request;
    }

    // The same signed request sent byte for byte as built, path included (the network manager
    // would resolve "." and ".." segments first).
    RawReply sendRaw(const StsCredentialResponse& c, const QString& method, const QString& key,
        const QByteArray& body = {})
    {
        const QUrl origin(endpoint);
        httplib::Client client(origin.host().toStdString(), origin.port());
        // Turns off the library's URL encoding so the already encoded path, with any dot segments,
        // goes out unchanged.
        client.set_url_encode(false);
        httplib::Headers headers;
        const auto signed_ = signedHeaders(c, method, key, QDateTime::currentDateTimeUtc(), {});
        for (auto it = signed_.begin(); it != signed_.end(); ++it) {
            // content-type is left out here because Put() below sets it from its own argument, to
            // the same value that was signed.
            if (it.key() != QLatin1String("content-type"))
                headers.emplace(it.key().toStdString(), it.value().toStdString());
        }
        const std::string path
            = ("/" + c.workspace.bucket.toUtf8() + "/" + OssV4Signer::uriEncode(key, true)).toStdString();
        const auto result = method == QLatin1String("PUT")
            ? client.Put(path, headers, body.toStdString(), "application/octet-stream")
            : client.Get(path, headers);
        // A connection failure gives status 0 and an empty body.
        if (!result)
            return {};
        return { result->status, QByteArray::fromStdString(result->body) };
    }

    QTemporaryDir dir;
    QSettings settings { dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat };
    MemorySecretStore secrets;
    TestLogs logs;
    SessionManager session { settings, secrets, logs.client, logs.biz };
    NetworkClient api;
    UserClient users { api };
    ProjectClient projects { api };
    NarvoClient narvo { api };
    OssClient oss;
    QNetworkAccessManager manager;
    QString endpoint;
};
} // namespace

class TestStandin : public QObject {
    Q_OBJECT
private slots:
    void signsInWithThePrintedSmsCode()
    {
        StandinServer server;
        Client c(server);
        // A fresh Client has no saved session, so checkLogin reports false before anything else.
        QVERIFY(!TaskRunner::run(c.users.checkLogin()));
        QCOMPARE(
            businessCode(c.users.sendSmsCode(QStringLiteral("12345"))), QStringLiteral("INVALID_MOBILE"));
        TaskRunner::run(c.users.sendSmsCode(StandinServer::TEST_MOBILE));
        QVERIFY(server.output().contains(QStringLiteral("SMS code for 13800138000: 246810")));
        QCOMPARE(businessCode(c.users.loginBySmsCode(
                     QStringLiteral("d"), StandinServer::TEST_MOBILE, QStringLiteral("000000"))),
            QStringLiteral("SMS_CODE_INVALID"));
        // The right code succeeds after the wrong one above, so a failed attempt does not use the
        // code up.
        const LoginResponse login = TaskRunner::run(c.users.loginBySmsCode(
            QStringLiteral("d"), StandinServer::TEST_MOBILE, QStringLiteral("246810")));
        // A code works once.
        QCOMPARE(businessCode(c.users.loginBySmsCode(
                     QStringLiteral("d"), StandinServer::TEST_MOBILE, QStringLiteral("246810"))),
            QStringLiteral("SMS_CODE_EXPIRED"));
        QCOMPARE(login.mobile, StandinServer::TEST_MOBILE);
        QVERIFY(!login.sessionToken.isEmpty());

        // Calls that need a session fail without one, and work with it.
        QCOMPARE(failedStatus(c.users.getProfile()), 401);
        c.session.saveSession(login.sessionToken, login.id, login.userName, login.mobile);
        QVERIFY(TaskRunner::run(c.users.checkLogin()));
        const ProfileResponse profile = TaskRunner::run(c.users.getProfile());
        QCOMPARE(profile.id, login.id);
        QCOMPARE(profile.memberInfo.pointAmount, 1000);

        // The same number signs in as the same user; signing out ends the session on the server.
        QCOMPARE(server.signIn(c.session).id, login.id);
        // Logs out with the token that is saved now, then checks that the server no longer accepts
        // it.
        TaskRunner::run(c.users.logout(*c.session.getUserConfig().sessionToken()));
        QVERIFY(!TaskRunner::run(c.users.checkLogin()));
        QCOMPARE(failedStatus(c.users.getProfile()), 401);
    }

    void refusesBadBodiesAndUnknownPaths()
    {
        StandinServer server;
        Client c(server);
        // Raw POSTs bypass the app's client, so malformed and incomplete bodies reach the server
        // exactly as written.
        const auto post = [&](const QString& path, const QByteArray& body) {
            QNetworkRequest request(QUrl(server.baseUrl() + QStringLiteral("/api/v0") + path));
            request.setRawHeader("Content-Type", "application/json");
            return send(c.manager, "POST", request, body);
        };
        // A form-style body sent as JSON must be refused with 400 and INVALID_PARAMS.
        const RawReply notJson = post(QStringLiteral("/users/createSmsVerificationCode"), "mobile=1");
        QCOMPARE(notJson.status, 400);
        QCOMPARE(notJson.code(), QStringLiteral("INVALID_PARAMS"));
        const RawReply missing
            = post(QStringLiteral("/users/loginByMobileSms"), R"({"mobile":"13800138000"})");
        QCOMPARE(missing.status, 400);
        QCOMPARE(missing.code(), QStringLiteral("INVALID_PARAMS"));
        // Error envelopes must carry a string requestId as well as the code.
        QVERIFY(QJsonDocument::fromJson(missing.body).object().value(QStringLiteral("requestId")).isString());
        QCOMPARE(post(QStringLiteral("/users/nothing"), "{}").status, 404);
        // No session is sent, so a known path that needs one answers with UNAUTHORIZED.
        QCOMPARE(post(QStringLiteral("/project/list"), R"({"deviceId":"d"})").code(),
            QStringLiteral("UNAUTHORIZED"));
    }

    void projectsAndSessionsSurviveARestart()
    {
        StandinServer server;
        Client c(server);
        server.signIn(c.session);
        // Two projects are made so their order in the list can be checked after the restart.
        const QString first
            = TaskRunner::run(c.projects.createProject(QStringLiteral("dev"), QStringLiteral("06-01")));
        const QString second
            = TaskRunner::run(c.projects.createProject(QStringLiteral("dev"), QStringLiteral("06-02")));
        server.restart();
        // The new Client starts with empty settings and secrets, so the old token is saved onto it
        // by hand; the restarted server, on its new port, must still accept that token.
        Client again(server);
        again.session.saveSession(*c.session.getUserConfig().sessionToken(),
            c.session.getUserConfig().userId(), QStringLiteral("n"), StandinServer::TEST_MOBILE);
        const ProjectListResponse list
            = TaskRunner::run(again.projects.getProjectList(QStringLiteral("dev")));
        QCOMPARE(list.total, 2);
        QCOMPARE(list.items.size(), 2);
        // Newest first: the project created second heads the list.
        QCOMPARE(list.items[0].projId, second);
        QCOMPARE(list.items[0].name, QStringLiteral("06-02"));
        QCOMPARE(list.items[1].projId, first);

        // Another user sees none of them.
        Client other(server);
        // A different mobile number signs in as a different user, who must see an empty list.
        server.signIn(other.session, QStringLiteral("13900139000"));
        QVERIFY(TaskRunner::run(other.projects.getProjectList(QStringLiteral("dev"))).items.isEmpty());
    }

    // The paths the endless-paths file names are answered 200 with a body that never ends, which
    // the app's clients cut off at their caps; the other paths answer as ever. The file is read at
    // every request: emptied, it brings the answers back at once, and the server lives on.
    void namedPathsAreAnsweredWithABodyThatNeverEnds()
    {
        QTemporaryDir dir;
        const QString list = dir.filePath(QStringLiteral("endless"));
        // Rewrites the endless-paths file and returns false unless every byte was written.
        const auto name = [&list](const QByteArray& paths) {
            QFile file(list);
            return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(paths) == paths.size();
        };
        // Names the project-list path, the describe path, and a storage path that the upload below
        // runs into.
        QVERIFY(name("/api/v0/project/list\n/api/v0/narvo/recoSmpl\n/zelox-standin/\n"));
        StandinServer::Options options;
        options.endlessPathsFile = list;
        StandinServer server(options);
        Client c(server);
        server.signIn(c.session);
        const QString key = QStringLiteral("P1/SMPL_a.jpg");
        const QByteArray frame = jpeg(QSize(64, 48), Qt::green);

        const QString tooLarge
            = QStringLiteral("is over its cap of 4194304 bytes: aborted after 4194305 bytes read");
        QCOMPARE(failure(c.projects.getProjectList(QStringLiteral("dev"))),
            QStringLiteral("the reply to /api/v0/project/list ") + tooLarge);
        QCOMPARE(failure(c.narvo.recoSmpl({ server.storageEndpoint() + QStringLiteral("/x.jpg") })),
            QStringLiteral("the reply to /api/v0/narvo/recoSmpl ") + tooLarge);
        // The upload's failure comes back in Stored::failure rather than as a throw, and the
        // storage cap in the message is smaller than the API cap.
        const OssClient::Stored stored = TaskRunner::run(c.oss.putObject(key, frame));
        QVERIFY2(stored.failure.endsWith(
                     QStringLiteral("is over its cap of 65536 bytes: aborted after 65537 bytes read")),
            qPrintable(stored.failure));
        // Project creation is not named in the file, so it still answers normally while the named
        // paths never end.
        QVERIFY(
            TaskRunner::run(c.projects.createProject(QStringLiteral("dev"), QStringLiteral("06-01"))).size()
            > 0);
        // The server logs that the client hung up only some time after the client stops reading,
        // so this polls for up to 30 s.
        QTRY_VERIFY_WITH_TIMEOUT(
            server.output().contains(QStringLiteral("POST /api/v0/project/list: the caller left after")),
            30'000);
        QVERIFY(server.output().contains(
            QStringLiteral("POST /api/v0/project/list -> 200, a body that never ends")));

        // Emptying the file brings normal answers back on the same running server, because the
        // file is read again for each request.
        QVERIFY(name(""));
        // Exactly the one project created above is listed.
        QCOMPARE(TaskRunner::run(c.projects.getProjectList(QStringLiteral("dev"))).items.size(), 1);
        const QString fullKey = TaskRunner::run(c.oss.putObject(key, frame)).fullKey;
        QVERIFY(!fullKey.isEmpty());
        // Once the storage path answers again, the describe call reads a real stored frame through
        // its presigned address.
        QVERIFY(!TaskRunner::run(c.narvo.recoSmpl({ c.oss.getObjectUrl(fullKey) })).content.isEmpty());
    }

    // The state file holds session tokens and storage secrets: only its owner may read it, also
    // when an older run left it readable by others.
    void theStateFileIsReadableByItsOwnerOnly()
    {
        StandinServer server;
        Client c(server);
        server.signIn(c.session);
        // toLocal8Bit gives the state file's path in the byte form that stat and chmod take.
        const QByteArray path = QDir(server.dataDir()).filePath(QStringLiteral("state.json")).toLocal8Bit();
        // Returns the permission bits masked to 07777, or -1 when stat fails.
        const auto mode = [&path] {
            struct stat info { };
            return ::stat(path.constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
        };
        QCOMPARE(mode(), 0600);

        // Loosens the mode to 0644 by hand; restarting must tighten it back to 0600, and a later
        // write after sign-in must keep it there.
        QCOMPARE(::chmod(path.constData(), 0644), 0);
        server.restart();
        QCOMPARE(mode(), 0600);
        Client again(server);
        server.signIn(again.session);
        QCOMPARE(mode(), 0600);
    }

    void theObjectStoreAcceptsOnlyCorrectlySignedRequests()
    {
        StandinServer server;
        Client c(server);
        server.signIn(c.session);
        const StsCredentialResponse creds = c.credentials();
        // parseExpiry must accept the fractional seconds that the next check requires to be
        // present.
        const auto expiry = OssClient::parseExpiry(creds.expiredTime);
        QVERIFY(expiry);
        QVERIFY(
            creds.expiredTime.contains(QLatin1Char('.'))); // fractional seconds, as the service sends them
        // The expiry must be the default 3600 s ahead, give or take a minute.
        QVERIFY(qAbs(QDateTime::currentDateTimeUtc().secsTo(*expiry) - 3600) < 60);
        // The key mixes a space, a plus and a non-ASCII character, so the signer's encoding and
        // the server's decoding must agree on each of them.
        const QString key = creds.workspace.prefix + QStringLiteral("/P1/a b+帧.bin");

        QCOMPARE(
            send(c.manager, "PUT", c.storageRequest(creds, QStringLiteral("PUT"), key), "payload").status,
            200);
        const RawReply got = send(c.manager, "GET", c.storageRequest(creds, QStringLiteral("GET"), key));
        QCOMPARE(got.status, 200);
        QCOMPARE(got.body, QByteArray("payload"));

        // Each refusal tries to overwrite the object with "evil" and returns the storage error
        // code.
        const auto refusal
            = [&](const QNetworkRequest& request) { return send(c.manager, "PUT", request, "evil").code(); };
        const QDateTime now = QDateTime::currentDateTimeUtc();
        QCOMPARE(refusal(c.storageRequest(creds, QStringLiteral("PUT"), key, now,
                     [](OssV4Signer::Credentials& k) { k.accessKeySecret += QLatin1Char('x'); })),
            QStringLiteral("SignatureDoesNotMatch"));
        QCOMPARE(refusal(c.storageRequest(creds, QStringLiteral("PUT"), key, now,
                     [](OssV4Signer::Credentials& k) { k.securityToken.clear(); })),
            QStringLiteral("InvalidSecurityToken"));
        QCOMPARE(refusal(c.storageRequest(creds, QStringLiteral("PUT"), key, now,
                     [](OssV4Signer::Credentials& k) { k.accessKeyId = QStringLiteral("STS.unknown"); })),
            QStringLiteral("InvalidAccessKeyId"));
        // Signed 20 minutes in the past, the request is refused as too skewed even though
        // everything else about it is valid.
        QCOMPARE(refusal(c.storageRequest(creds, QStringLiteral("PUT"), key, now.addSecs(-20 * 60))),
            QStringLiteral("RequestTimeTooSkewed"));
        // A correctly signed key outside the workspace prefix is refused.
        QCOMPARE(refusal(c.storageRequest(creds, QStringLiteral("PUT"), QStringLiteral("someone-else/P1/x"))),
            QStringLiteral("AccessDenied"));
        // Only the URL is copied, so this request carries no signature headers at all.
        QNetworkRequest unsigned_(c.storageRequest(creds, QStringLiteral("PUT"), key).url());
        QCOMPARE(refusal(unsigned_), QStringLiteral("AccessDenied"));
        // A signed request whose body was sent under another key is refused: the key is signed.
        QNetworkRequest moved = c.storageRequest(creds, QStringLiteral("PUT"), key);
        // Appending a character to the URL changes the key after it was signed.
        moved.setUrl(QUrl(moved.url().toString() + QStringLiteral("2")));
        QCOMPARE(refusal(moved), QStringLiteral("SignatureDoesNotMatch"));
        // None of the refused requests changed the object.
        QCOMPARE(send(c.manager, "GET", c.storageRequest(creds, QStringLiteral("GET"), key)).body,
            QByteArray("payload"));

        // Presigned addresses work until tampered with.
        QVERIFY(!TaskRunner::run(c.oss.pubObject(QStringLiteral("P1/x.bin"), "presigned")).isEmpty());
        // The address is requested for the prefixed key, under which the object uploaded just
        // above is stored.
        const QString address = c.oss.getObjectUrl(creds.workspace.prefix + QStringLiteral("/P1/x.bin"));
        QCOMPARE(send(c.manager, "GET", QNetworkRequest(QUrl(address))).body, QByteArray("presigned"));
        QUrl tampered(address);
        QUrlQuery query(tampered);
        QString signature = query.queryItemValue(QStringLiteral("x-oss-signature"));
        // Swaps the first character for '0', or for '1' when it already is '0', so the signature
        // always differs from the valid one.
        signature[0] = signature[0] == QLatin1Char('0') ? QLatin1Char('1') : QLatin1Char('0');
        // Removing the item and adding it back leaves the rest of the query unchanged.
        query.removeQueryItem(QStringLiteral("x-oss-signature"));
        query.addQueryItem(QStringLiteral("x-oss-signature"), signature);
        tampered.setQuery(query);
        QCOMPARE(send(c.manager, "GET", QNetworkRequest(tampered)).code(),
            QStringLiteral("SignatureDoesNotMatch"));
    }

    void expiredCredentialsAndSessionsAreRefused()
    {
        StandinServer::Options options;
        // Credentials live 1 s and sessions 2 s, so each can be made to expire with a short wait.
        options.stsLifetimeSeconds = 1;
        options.sessionLifetimeSeconds = 2;
        StandinServer server(options);
        Client c(server);
        server.signIn(c.session);
        const StsCredentialResponse creds = c.credentials();
        const QString key = creds.workspace.prefix + QStringLiteral("/P1/late.bin");
        // At 1.1 s the credentials are past their lifetime, while the 2 s session is still valid.
        QTest::qWait(1100);
        QCOMPARE(send(c.manager, "PUT", c.storageRequest(creds, QStringLiteral("PUT"), key), "x").code(),
            QStringLiteral("SecurityTokenExpired"));
        // At about 2.1 s the session has expired too, so the server treats the client as signed
        // out.
        QTest::qWait(1000);
        QVERIFY(!TaskRunner::run(c.users.checkLogin()));
        QCOMPARE(failedStatus(c.users.getProfile()), 401);
    }

    void keysNeverReachOutsideTheDataFolder()
    {
        StandinServer server;
        Client c(server);
        server.signIn(c.session);
        const StsCredentialResponse creds = c.credentials();
        // The '..' segments come after the workspace prefix; the server accepts this as a plain
        // key and reads it back byte for byte.
        const QString escaping = creds.workspace.prefix + QStringLiteral("/../../../escape.txt");
        QCOMPARE(c.sendRaw(creds, QStringLiteral("PUT"), escaping, "x").status, 200);
        QCOMPARE(c.sendRaw(creds, QStringLiteral("GET"), escaping).body, QByteArray("x"));
        // The same kind of key without the prefix is refused.
        QCOMPARE(c.sendRaw(creds, QStringLiteral("PUT"), QStringLiteral("../../x"), "x").code(),
            QStringLiteral("AccessDenied"));
        // Every file from the data folder's parent downward is checked, so no object landed on
        // disk under the escaping name.
        QDir parent(server.dataDir());
        parent.cdUp();
        QDirIterator files(parent.path(), QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            QVERIFY2(!path.endsWith(QLatin1String("escape.txt")), qPrintable(path));
        }
        // Object files must be named by 64 lowercase hex characters, so no key text ever reaches a
        // file name.
        QDirIterator objects(QDir(server.dataDir()).filePath(QStringLiteral("objects")), QDir::Files);
        while (objects.hasNext())
            QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{64}$"))
                        .match(QFileInfo(objects.next()).fileName())
                        .hasMatch());
    }

    void describesEachStoredFrame()
    {
        StandinServer server;
        Client c(server);
        server.signIn(c.session);
        // pubObject returns the object's full key, which getObjectUrl turns into a presigned
        // address below.
        const QString red
            = TaskRunner::run(c.oss.pubObject(QStringLiteral("P1/red.jpg"), jpeg({ 320, 180 }, Qt::red)));
        const QString blue = TaskRunner::run(
            c.oss.pubObject(QStringLiteral("P1/blue.jpg"), jpeg({ 180, 320 }, QColor(20, 40, 200))));
        QVERIFY(!red.isEmpty() && !blue.isEmpty());
        const QString redText = TaskRunner::run(c.narvo.recoSmpl({ c.oss.getObjectUrl(red) })).content;
        const QString blueText = TaskRunner::run(c.narvo.recoSmpl({ c.oss.getObjectUrl(blue) })).content;
        // The 320×180 red frame and the 180×320 blue frame must each yield text containing their
        // own expected words.
        QVERIFY2(redText.contains(QStringLiteral("横向")) && redText.contains(QStringLiteral("红色")),
            qPrintable(redText));
        QVERIFY2(blueText.contains(QStringLiteral("竖向")) && blueText.contains(QStringLiteral("蓝色")),
            qPrintable(blueText));
        // Reading the same frame again must give identical text.
        QCOMPARE(TaskRunner::run(c.narvo.recoSmpl({ c.oss.getObjectUrl(red) })).content, redText);

        // Only presigned addresses of its own store are read.
        QCOMPARE(businessCode(c.narvo.recoSmpl({ QStringLiteral("http://example.com/zelox-standin/x.jpg") })),
            QStringLiteral("IMAGE_UNAVAILABLE"));
        QCOMPARE(businessCode(c.narvo.recoSmpl(
                     { server.storageEndpoint() + QStringLiteral("/zelox-standin/") + red })),
            QStringLiteral("IMAGE_UNAVAILABLE"));
        // An empty list is refused as a bad body, so the error is not a business error and its
        // kind's value is 0.
        QCOMPARE(businessCode(c.narvo.recoSmpl({})), QStringLiteral("kind 0")); // 400: a bad body
    }

    void plansAndRevisesRoughCuts()
    {
        StandinServer server;
        Client c(server);
        server.signIn(c.session);
        const QString projId
            = TaskRunner::run(c.projects.createProject(QStringLiteral("dev"), QStringLiteral("p")));
        // Three numbered descriptions in one text, one per line.
        const QString numbered
            = QStringLiteral("RID-001 一张横向的画面，整体明亮\nRID-002 一张竖向的画面，整体昏暗\n"
                             "RID-003 一张方形的画面\n");
        QCOMPARE(TaskRunner::run(c.narvo.genSteps(projId, numbered)).content,
            QStringLiteral("RID-003,RID-001,RID-002"));
        QCOMPARE(TaskRunner::run(c.narvo.genSteps(projId, numbered)).content,
            QStringLiteral("RID-003,RID-001,RID-002"));
        // Revisions start from the project's current plan; the second revision here keeps only two
        // of the ids.
        QCOMPARE(TaskRunner::run(c.narvo.botRegenSteps(projId, QStringLiteral("节奏快一点"))).content,
            QStringLiteral("RID-002,RID-001,RID-003"));
        QCOMPARE(TaskRunner::run(c.narvo.botRegenSteps(projId, QStringLiteral("再短一些"))).content,
            QStringLiteral("RID-003,RID-001"));

        const QString fresh
            = TaskRunner::run(c.projects.createProject(QStringLiteral("dev"), QStringLiteral("q")));
        // A project with no plan yet cannot be revised.
        QCOMPARE(
            businessCode(c.narvo.botRegenSteps(fresh, QStringLiteral("短一点"))), QStringLiteral("NO_PLAN"));
        // An unknown project id is refused before any planning.
        QCOMPARE(businessCode(c.narvo.genSteps(QStringLiteral("P-unknown"), numbered)),
            QStringLiteral("PROJECT_NOT_FOUND"));
        // An empty text yields an empty plan rather than an error.
        QCOMPARE(TaskRunner::run(c.narvo.genSteps(fresh, QString())).content, QString());
    }
};

QTEST_GUILESS_MAIN(TestStandin)
#include "TestStandin.moc"
