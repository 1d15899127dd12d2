// The storage client against a canned server: credentials and their cache, signed requests,
// failures and what they print.
#include "client/MemorySecretStore.h"
#include "client/NetworkClient.h"
#include "client/SessionManager.h"
#include "client/zelo/OssClient.h"
#include "client/zelo/OssV4Signer.h"
#include "support/FileSizeLimit.h"
#include "support/FloodServer.h"
#include "support/HeapPeak.h"
#include "support/ReplyGate.h"
#include "support/StdoutCapture.h"
#include "support/TaskRunner.h"
#include "support/TestHttpServer.h"
#include "support/TestSession.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>
#include <memory>
#include <vector>

namespace {
const QString CREDENTIALS = QStringLiteral("/api/v0/storage/oss/stsCredential");
const QString SECRET = QStringLiteral("secret-value-1");
// The token holds '+', '/' and '=' so that headers and presigned query strings show whether it is
// sent intact, or encoded and decoded back to the same text.
const QString TOKEN = QStringLiteral("token+value/1=");
// This is the fixed starting moment of the fixture's clock; every expiry below is written relative
// to it through in().
const QDateTime START = QDateTime::fromString(QStringLiteral("2025-06-01T12:00:00Z"), Qt::ISODate);

// Builds a credential record shaped like the server's data object; the default prefix U1 matches
// the user the fixture signs in, so object keys come out as U1/<key>.
QJsonObject credentials(const QString& expiredTime, const QString& accessKeyId = QStringLiteral("STS.one"),
    const QString& prefix = QStringLiteral("U1"))
{
    return QJsonObject { { QStringLiteral("accessKeyId"), accessKeyId },
        { QStringLiteral("accessKeySecret"), SECRET }, { QStringLiteral("securityToken"), TOKEN },
        { QStringLiteral("expiredTime"), expiredTime },
        { QStringLiteral("workspace"),
            QJsonObject { { QStringLiteral("bucket"), QStringLiteral("bkt") },
                { QStringLiteral("prefix"), prefix },
                { QStringLiteral("region"), QStringLiteral("cn-beijing") },
                { QStringLiteral("ossRegion"), QStringLiteral("oss-cn-beijing") } } } };
}

// Wraps a record in the requestId/data envelope; a positive delayMs holds the reply back, which
// keeps a credential fetch in flight while other calls start.
TestHttpServer::Reply credentialReply(const QJsonObject& record, int delayMs = 0)
{
    auto reply = TestHttpServer::json(QJsonDocument(
        QJsonObject { { QStringLiteral("requestId"), QStringLiteral("r") },
            { QStringLiteral("data"),
                record } }).toJson(QJsonDocument::Compact));
    reply.delayMs = delayMs;
    return reply;
}

// Builds the storage error reply: an XML Error document whose Code and Message the client is
// expected to quote in its printed failure line.
TestHttpServer::Reply storageError(int status, const QString& code, const QString& message = QString())
{
    TestHttpServer::Reply reply;
    reply.status = status;
    reply.contentType = "application/xml";
    reply.body = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Error><Code>%1</Code><Message>%2</Message>"
        "<RequestId>x</RequestId></Error>")
                     .arg(code, message)
                     .toUtf8();
    return reply;
}

// A missing or unreadable file reads as empty, so callers can test for absent text without first
// checking that the file exists.
QByteArray fileText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Gives the ISO text for START plus the given seconds; for example in(3600) is one hour after
// START, the usual lifetime of fresh credentials here.
QString in(int seconds)
{
    return START.addSecs(seconds).toString(Qt::ISODate);
}

// The lines printed on standard output that are not entries of the loggers (which print every
// entry too; a request or reply block runs over several lines up to a line of "=").
QStringList printedLines(const QByteArray& output)
{
    QStringList printed;
    bool inBlock = false;
    // SkipEmptyParts drops blank lines, so an empty line never ends a block by counting as all
    // '='.
    for (const QString& line : QString::fromUtf8(output).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (inBlock) {
            // Inside a block, every line is skipped up to and including the first line made only
            // of '=' characters, which closes the block.
            inBlock = line.count(QLatin1Char('=')) != line.size();
        } else if (line.startsWith(QLatin1String("[INFO] ["))
            || line.startsWith(QLatin1String("[ERROR] ["))) {
            // An entry line is always skipped; it opens a block only when it ends with "] ",
            // meaning its text continues on the following lines.
            inBlock = line.endsWith(QLatin1String("] "));
        } else {
            printed.append(line);
        }
    }
    return printed;
}

// One signed-in user, a canned server that stores every PUT, and a client with a clock the test
// moves.
struct Fixture : TestSession {
    Fixture()
    {
        // Each PUT is stored and answered 200 with no body; returning nullopt leaves every other
        // request, such as the credential fetch, to the replies set per path.
        server.setHandler([](const TestHttpServer::Request& request) -> std::optional<TestHttpServer::Reply> {
            if (request.method == QLatin1String("PUT"))
                return TestHttpServer::Reply { 200, {}, "text/plain", {}, 0 };
            return std::nullopt;
        });
        // Signs in U1 before any upload, so object keys start with U1/ and the credential cache
        // keys end in _U1.
        session.saveSession(QStringLiteral("session-token"), QStringLiteral("U1"), QStringLiteral("name"),
            QStringLiteral("13800138000"));
    }

    // Yields the full stored key, or an empty string when the upload fails.
    QString upload(const QString& key = QStringLiteral("P1/SMPL_a.jpg"))
    {
        return TaskRunner::run(oss.pubObject(key, QByteArray("frame-bytes")));
    }
    qsizetype credentialRequests() const { return server.requests(CREDENTIALS).size(); }
    QList<TestHttpServer::Request> puts() const
    {
        QList<TestHttpServer::Request> result;
        for (const auto& request : server.requests()) {
            if (request.method == QLatin1String("PUT"))
                result.append(request);
        }
        return result;
    }
    void cache(const QString& userId, const QJsonObject& record, std::optional<double> expiry)
    {
        // This writes the same two slots the client uses: the record as compact JSON in the secret
        // store, and the expiry in epoch seconds in the settings; a nullopt expiry writes nothing
        // to the settings, leaving a token without an expiry.
        secrets.setValue(OssClient::stsTokenKey + QLatin1Char('_') + userId,
            QString::fromUtf8(QJsonDocument(record).toJson(QJsonDocument::Compact)));
        if (expiry)
            settings.setValue(OssClient::stsExpireTimeKey + QLatin1Char('_') + userId, *expiry);
    }

    // Every PUT waits at `gate` before it is answered 200.
    void holdUploads(ReplyGate& gate)
    {
        // The gate is captured by reference, so it must outlive every request this handler serves;
        // credential fetches still fall through to the per-path replies.
        server.setHandler(
            [&gate](const TestHttpServer::Request& request) -> std::optional<TestHttpServer::Reply> {
                if (request.method != QLatin1String("PUT"))
                    return std::nullopt;
                gate.wait();
                return TestHttpServer::Reply { 200, {}, "text/plain", {}, 0 };
            });
    }
    // Starts `count` uploads P1/0.jpg ... with `cancellation`; each ends in `ends` as it ends
    // ("U1/P1/<i>.jpg", "" or "cancelled").
    void startUploads(int count, const Cancellation& cancellation, std::shared_ptr<QStringList> ends)
    {
        for (int i = 0; i < count; ++i) {
            // The slot is filled before the upload starts, so track can write its outcome by index
            // and an unfinished upload still reads as running.
            ends->append(QStringLiteral("running"));
            track(i, oss.putObject(QStringLiteral("P1/%1.jpg").arg(i), QByteArray("x"), cancellation), ends);
        }
    }
    static QCoro::Task<> track(
        int index, QCoro::Task<OssClient::Stored> upload, std::shared_ptr<QStringList> ends)
    {
        // Only a cancellation is caught: a failed upload comes back as a Stored with an empty
        // fullKey and is recorded as "".
        try {
            const OssClient::Stored stored = co_await std::move(upload);
            (*ends)[index] = stored.fullKey;
        } catch (const Cancellation::Cancelled&) {
            (*ends)[index] = QStringLiteral("cancelled");
        }
    }

    TestHttpServer server;
    // The client's clock lambda reads this member on each call, so a test moves the client's time
    // simply by assigning to now.
    QDateTime now = START;
    NetworkClient api { server.baseUrl(), session };
    // The server's address is passed as the endpoint, so objects are sent path-style to /bkt/<key>
    // on the test server rather than to the bucket's own host.
    OssClient oss { api, session, [this] { return now; }, server.baseUrl() };
};
} // namespace

class TestOssClient : public QObject {
    Q_OBJECT
private slots:
    void uploadsUnderThePrefixWithASignedRequest()
    {
        Fixture f;
        f.server.setReply(CREDENTIALS, credentialReply(credentials(in(3600))));
        StdoutCapture out;
        QList<double> progress;
        // The key holds a space and non-ASCII text, so that the request path shows each segment
        // encoded and then decoded back unchanged.
        const QString key = TaskRunner::run(f.oss.pubObject(QStringLiteral("P1/SMPL_a b帧.jpg"),
            QByteArray("frame-bytes"), [&](double p) { progress.append(p); }));
        QCOMPARE(key, QStringLiteral("U1/P1/SMPL_a b帧.jpg"));
        // Exactly one line is printed outside logger entries, the one reporting the saved
        // credentials for U1.
        QCOMPARE(
            printedLines(out.finish()), QStringList { QStringLiteral("STS令牌已保存到沙盒，用户ID: U1") });

        // The credential request: the transport's POST with the session cookie and {}.
        const auto fetches = f.server.requests(CREDENTIALS);
        QCOMPARE(fetches.size(), 1);
        QCOMPARE(fetches[0].header(QStringLiteral("Cookie")), QStringLiteral("sessionid=session-token"));
        QCOMPARE(fetches[0].body, QByteArray("{}"));

        // The upload: path-style address, each segment percent-encoded, signed headers.
        const auto puts = f.puts();
        QCOMPARE(puts.size(), 1);
        const auto& put = puts[0];
        QCOMPARE(put.path, QStringLiteral("/bkt/U1/P1/SMPL_a b帧.jpg"));
        QCOMPARE(put.body, QByteArray("frame-bytes"));
        QCOMPARE(put.header(QStringLiteral("Content-Type")), QStringLiteral("image/jpeg"));
        QCOMPARE(put.header(QStringLiteral("x-oss-date")), QStringLiteral("20250601T120000Z"));
        QCOMPARE(put.header(QStringLiteral("x-oss-content-sha256")), QStringLiteral("UNSIGNED-PAYLOAD"));
        QCOMPARE(put.header(QStringLiteral("x-oss-security-token")), TOKEN);
        // The session cookie belongs to the service's own API only; the storage request carries
        // the credentials' headers and no cookie.
        QVERIFY(!put.header(QStringLiteral("Cookie")));
        // This rebuilds the canonical request from lowercase header names in sorted order, with
        // the body left unsigned, so that the Authorization header can be checked against a
        // signature computed here on its own.
        OssV4Signer::Request signed_ { QStringLiteral("PUT"), QStringLiteral("bkt"), key, {},
            { { QStringLiteral("content-type"), QStringLiteral("image/jpeg") },
                { QStringLiteral("x-oss-content-sha256"), QStringLiteral("UNSIGNED-PAYLOAD") },
                { QStringLiteral("x-oss-date"), QStringLiteral("20250601T120000Z") },
                { QStringLiteral("x-oss-security-token"), TOKEN } },
            {} };
        QCOMPARE(put.header(QStringLiteral("Authorization")),
            QStringLiteral(
                "OSS4-HMAC-SHA256 Credential=STS.one/20250601/cn-beijing/oss/aliyun_v4_request,Signature=")
                + OssV4Signer::signature(SECRET, QStringLiteral("20250601T120000Z"),
                    QStringLiteral("cn-beijing"), OssV4Signer::canonicalRequest(signed_)));
        QVERIFY(!progress.isEmpty());
        // Progress must end at exactly 1.0, the whole body sent.
        QCOMPARE(progress.last(), 1.0);

        // The record sits in the secret store; the settings hold only its expiry.
        const auto cached = f.secrets.value(QStringLiteral("STS_TOKEN_U1"));
        QVERIFY(cached && cached->contains(SECRET) && cached->contains(QStringLiteral("\"workspace\"")));
        // The expiry is stored as START plus 3600 seconds in epoch seconds, as a double.
        QCOMPARE(f.settings.value(QStringLiteral("STS_EXPIRE_TIME_U1")).toDouble(),
            static_cast<double>(START.addSecs(3600).toSecsSinceEpoch()));
        // Syncing first puts the settings on disk, so the file text below is what the client
        // really wrote, with no secret, token text or token key in it.
        f.settings.sync();
        QFile file(f.settings.fileName());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        QVERIFY(!text.contains(SECRET.toUtf8()));
        QVERIFY(!text.contains("token"));
        QVERIFY(!text.contains("STS_TOKEN"));
    }

    void anEmptyPrefixGivesAKeyStartingWithASlash()
    {
        Fixture f;
        f.server.setReply(
            CREDENTIALS, credentialReply(credentials(in(3600), QStringLiteral("STS.one"), QString())));
        // An empty prefix is still joined with a '/', so the key starts with a slash and the path
        // has two slashes after the bucket.
        QCOMPARE(f.upload(QStringLiteral("x.jpg")), QStringLiteral("/x.jpg"));
        QCOMPARE(f.puts().at(0).path, QStringLiteral("/bkt//x.jpg"));
    }

    void cachedCredentialsAreUsedUntilAMinuteBeforeExpiry_data()
    {
        // The cut-off is 60 seconds before expiry: 61 seconds left still uses the cache, while 60
        // or fewer seconds fetch anew.
        QTest::addColumn<int>("secondsLeft");
        QTest::addColumn<bool>("fetched");
        QTest::newRow("61 s left: used") << 61 << false;
        QTest::newRow("60 s left: fetched again") << 60 << true;
        QTest::newRow("10 s left: fetched again") << 10 << true;
    }

    void cachedCredentialsAreUsedUntilAMinuteBeforeExpiry()
    {
        QFETCH(int, secondsLeft);
        QFETCH(bool, fetched);
        Fixture f;
        // The cached record is signed STS.cached and the server would give STS.fresh, so the key
        // in the Authorization header tells which one signed the upload.
        f.cache(QStringLiteral("U1"), credentials(in(secondsLeft), QStringLiteral("STS.cached")),
            static_cast<double>(START.addSecs(secondsLeft).toSecsSinceEpoch()));
        f.server.setReply(CREDENTIALS, credentialReply(credentials(in(3600), QStringLiteral("STS.fresh"))));
        QCOMPARE(f.upload(), QStringLiteral("U1/P1/SMPL_a.jpg"));
        QCOMPARE(f.credentialRequests(), fetched ? 1 : 0);
        QVERIFY(f.puts()
                    .at(0)
                    .header(QStringLiteral("Authorization"))
                    ->contains(fetched ? "STS.fresh" : "STS.cached"));
        // A fresh fetch overwrites the cached record; with 61 seconds left the record stays as it
        // was.
        QCOMPARE(
            f.secrets.value(QStringLiteral("STS_TOKEN_U1"))->contains(QStringLiteral("STS.fresh")), fetched);
    }

    void theClientIsRebuiltAMinuteBeforeExpiry()
    {
        Fixture f;
        f.server.setReply(CREDENTIALS, credentialReply(credentials(in(1000))));
        f.upload();
        // The client's expiry is the credentials' expiry less one minute: 1000 - 60 = 940 seconds
        // after START.
        QCOMPARE(f.oss.expiredTime(), START.addSecs(940));
        f.now = START.addSecs(939);
        // At 939 seconds the client is still current, so no second fetch happens.
        f.upload();
        QCOMPARE(f.credentialRequests(), 1);
        f.now = START.addSecs(940);
        // At 940 the client is rebuilt; in(4000) counts from START, not from now, so the new
        // expiry is 4000 - 60 = 3940 seconds after START.
        f.server.setReply(CREDENTIALS, credentialReply(credentials(in(4000))));
        f.upload();
        QCOMPARE(f.credentialRequests(), 2);
        QCOMPARE(f.oss.expiredTime(), START.addSecs(3940));
    }

    void aTokenWithoutExpiryIsRemovedAndFetchedAgain()
    {
        Fixture f;
        // The record is cached with no expiry in the settings; the client must not use it, and the
        // fresh fetch replaces it.
        f.cache(QStringLiteral("U1"), credentials(in(3600), QStringLiteral("STS.cached")), std::nullopt);
        f.server.setReply(CREDENTIALS, credentialReply(credentials(in(3600), QStringLiteral("STS.fresh"))));
        f.upload();
        QCOMPARE(f.credentialRequests(), 1);
        QVERIFY(f.secrets.value(QStringLiteral("STS_TOKEN_U1"))->contains(QStringLiteral("STS.fresh")));
    }

    void undecodableCacheIsReportedAndFetchedOver()
    {
        Fixture f;
        // accessKeyId as a number does not decode, though the expiry alone would make the record
        // look valid for an hour.
        f.secrets.setValue(QStringLiteral("STS_TOKEN_U1"), QStringLiteral("{\"accessKeyId\":1}"));
        f.settings.setValue(QStringLiteral("STS_EXPIRE_TIME_U1"),
            static_cast<double>(START.addSecs(3600).toSecsSinceEpoch()));
        f.server.setReply(CREDENTIALS, credentialReply(credentials(in(3600))));
        StdoutCapture out;
        QCOMPARE(f.upload(), QStringLiteral("U1/P1/SMPL_a.jpg"));
        const QStringList lines = printedLines(out.finish());
        // Two lines are printed: the load failure, naming the field that did not decode, and then
        // the line for the newly saved credentials.
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines[0].startsWith(QStringLiteral("从沙盒中加载STS令牌失败: accessKeyId")));
        QCOMPARE(lines[1], QStringLiteral("STS令牌已保存到沙盒，用户ID: U1"));
    }

    void readsEveryIso8601Expiry_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDateTime>("moment");
        // Every valid row is the same moment, or that moment plus a fraction; offsets are compared
        // after conversion to UTC.
        const QDateTime noon = QDateTime::fromString(QStringLiteral("2025-06-01T12:00:00Z"), Qt::ISODate);
        QTest::newRow("seconds") << "2025-06-01T12:00:00Z" << noon;
        QTest::newRow("fractional seconds") << "2025-06-01T12:00:00.250Z" << noon.addMSecs(250);
        // Digits past milliseconds are cut, not rounded: .123456 gives 123 ms.
        QTest::newRow("long fraction") << "2025-06-01T12:00:00.123456Z" << noon.addMSecs(123);
        // 20:00 at +08:00 is noon in UTC, the same moment as the first row.
        QTest::newRow("offset") << "2025-06-01T20:00:00+08:00" << noon;
        QTest::newRow("offset without colon") << "2025-06-01T20:00:00+0800" << noon;
        QTest::newRow("basic form") << "20250601T120000Z" << noon;
        QTest::newRow("basic form, fraction and offset") << "20250601T200000.5+0800" << noon.addMSecs(500);
        // An invalid QDateTime marks a row that parseExpiry must reject with nullopt.
        QTest::newRow("not a time") << "soon" << QDateTime();
        QTest::newRow("empty") << "" << QDateTime();
        QTest::newRow("month 13") << "2025-13-01T12:00:00Z" << QDateTime();
    }

    void readsEveryIso8601Expiry()
    {
        QFETCH(QString, text);
        QFETCH(QDateTime, moment);
        const auto parsed = OssClient::parseExpiry(text);
        // The comparison is in UTC, so a parsed offset is accepted as long as it names the same
        // instant.
        QCOMPARE(parsed.has_value(), moment.isValid());
        if (parsed)
            QCOMPARE(parsed->toUTC(), moment.toUTC());
    }

    void credentialsWithAnUnreadableExpiryCountAsExpiredSoon()
    {
        Fixture f;
        // An expiry that does not parse still lets the upload go ahead, and it is saved as 0 in
        // the settings.
        f.server.setReply(CREDENTIALS, credentialReply(credentials(QStringLiteral("next week"))));
        QCOMPARE(f.upload(), QStringLiteral("U1/P1/SMPL_a.jpg"));
        QCOMPARE(f.settings.value(QStringLiteral("STS_EXPIRE_TIME_U1")).toDouble(), 0.0);
        // Such credentials live UNPARSED_EXPIRY_LIFETIME_SECONDS from the fetch: one second before
        // that the client is reused, and at exactly that point it fetches again.
        f.now = START.addSecs(OssClient::UNPARSED_EXPIRY_LIFETIME_SECONDS - 1);
        f.upload();
        QCOMPARE(f.credentialRequests(), 1);
        f.now = START.addSecs(OssClient::UNPARSED_EXPIRY_LIFETIME_SECONDS);
        f.upload();
        QCOMPARE(f.credentialRequests(), 2);
    }

    void concurrentUploadsShareOneCredentialRequest()
    {
        Fixture f;
        // The credential reply is delayed 200 ms, so all six uploads start while the first fetch
        // is still pending and must wait on it rather than send their own.
        f.server.setReply(CREDENTIALS, credentialReply(credentials(in(3600)), 200));
        std::vector<QCoro::Task<QString>> uploads;
        for (int i = 0; i < 6; ++i)
            uploads.push_back(f.oss.pubObject(QStringLiteral("P1/%1.jpg").arg(i), QByteArray("x")));
        // The tasks are created first and run only afterwards, so the later ones come in while the
        // earlier ones are still waiting for credentials.
        for (size_t i = 0; i < uploads.size(); ++i)
            QCOMPARE(TaskRunner::run(std::move(uploads[i])), QStringLiteral("U1/P1/%1.jpg").arg(i));
        QCOMPARE(f.credentialRequests(), 1);
        QCOMPARE(f.puts().size(), 6);
    }

    void aFailedCredentialRequestYieldsAnEmptyKeyAndIsTriedAgain()
    {
        Fixture f;
        // A 500 on the credential route fails the fetch; the upload gives an empty key, and the
        // printed line quotes the HTTP error.
        f.server.setReply(CREDENTIALS, TestHttpServer::json("{}", 500));
        StdoutCapture out;
        QCOMPARE(f.upload(), QString());
        QCOMPARE(printedLines(out.finish()),
            QStringList { QStringLiteral("获取STS Token失败: APIError.requestFailed(Error Domain=HTTP "
                                         "Code=500 \"Internal Server Error\")") });
        QVERIFY(f.puts().isEmpty());
        // No client is kept after a failed fetch, so the next upload asks again, which makes two
        // credential requests.
        QVERIFY(!f.oss.hasClient());
        f.upload();
        QCOMPARE(f.credentialRequests(), 2);
    }

    void aFailedUploadKeepsTheClient()
    {
        Fixture f;
        f.server.setReply(CREDENTIALS, credentialReply(credentials(in(3600))));
        // The credentials work, but the store refuses every PUT with a 500 whose code and message
        // are then printed as "HTTP 500 Code: Message".
        f.server.setHandler(
            [](const TestHttpServer::Request& request) -> std::optional<TestHttpServer::Reply> {
                if (request.method == QLatin1String("PUT"))
                    return storageError(500, QStringLiteral("InternalError"), QStringLiteral("try later"));
                return std::nullopt;
            });
        StdoutCapture out;
        QCOMPARE(f.upload(), QString());
        QCOMPARE(printedLines(out.finish()).last(),
            QStringLiteral("上传文件失败: HTTP 500 InternalError: try later"));
        QCOMPARE(f.upload(), QString());
        // A store failure that is not about the credentials keeps the client: the second upload
        // reuses it and no new fetch is made.
        QCOMPARE(f.credentialRequests(), 1);
        QVERIFY(f.oss.hasClient());
    }

    // The signature and the security token must not follow a redirect to another origin (another
    // port on the same address is one).
    void followsNoRedirectToAnotherOrigin()
    {
        // The other server listens on a different port, which makes it another origin even on the
        // same address.
        TestHttpServer other;
        Fixture f;
        f.server.setReply(CREDENTIALS, credentialReply(credentials(in(3600))));
        const QString elsewhere = other.baseUrl();
        f.server.setHandler(
            [elsewhere](const TestHttpServer::Request& request) -> std::optional<TestHttpServer::Reply> {
                // Only object requests under /bkt/ are redirected; the credential fetch still gets
                // its reply.
                if (!request.path.startsWith(QLatin1String("/bkt/")))
                    return std::nullopt;
                return TestHttpServer::Reply { 307, {}, "text/plain",
                    { { QStringLiteral("Location"), elsewhere + request.path } }, 0 };
            });
        const QString target = f.dir.filePath(QStringLiteral("a.bin"));
        StdoutCapture out;
        QCOMPARE(f.upload(), QString());
        QVERIFY(!TaskRunner::run(f.oss.getObject(QStringLiteral("P1/a.bin"), target)));
        const QStringList printed = printedLines(out.finish());
        // Both transfers fail with just the status, since the 307 carries no XML error body.
        QCOMPARE(printed.mid(printed.size() - 2),
            (QStringList {
                QStringLiteral("上传文件失败: HTTP 307"), QStringLiteral("下载文件失败: HTTP 307") }));
        // Nothing reached the other origin, so neither the signature nor the security token left
        // the first server, and the download created no file.
        QVERIFY(other.requests().isEmpty());
        QVERIFY(!QFile::exists(target));
        QVERIFY(f.oss.hasClient());
    }

    void refusedCredentialsDropTheClientAndTheCache_data()
    {
        // Four credential codes drop the client, and so does AccessDenied when its message says
        // the token has expired; AccessDenied for other reasons and SignatureDoesNotMatch keep the
        // client and the cache.
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("dropped");
        QTest::newRow("unknown key") << "InvalidAccessKeyId"
                                     << "does not exist" << true;
        QTest::newRow("expired token") << "SecurityTokenExpired"
                                       << "has expired" << true;
        QTest::newRow("invalid token") << "InvalidSecurityToken"
                                       << "is invalid" << true;
        QTest::newRow("mismatched token") << "AccessKeyIdAndSecurityTokenNotMatch"
                                          << "" << true;
        QTest::newRow("denied as expired") << "AccessDenied"
                                           << "The security token you provided has expired." << true;
        QTest::newRow("denied by policy") << "AccessDenied"
                                          << "not allowed" << false;
        QTest::newRow("bad signature") << "SignatureDoesNotMatch"
                                       << "" << false;
    }

    void refusedCredentialsDropTheClientAndTheCache()
    {
        QFETCH(QString, code);
        QFETCH(QString, message);
        QFETCH(bool, dropped);
        Fixture f;
        f.server.setReply(CREDENTIALS, credentialReply(credentials(in(3600))));
        // The handler captures code and message by reference; both outlive it, because it runs
        // only inside this row's uploads.
        f.server.setHandler(
            [&](const TestHttpServer::Request& request) -> std::optional<TestHttpServer::Reply> {
                if (request.method == QLatin1String("PUT"))
                    return storageError(403, code, message);
                return std::nullopt;
            });
        QCOMPARE(f.upload(), QString());
        QCOMPARE(f.oss.hasClient(), !dropped);
        QCOMPARE(f.secrets.value(QStringLiteral("STS_TOKEN_U1")).has_value(), !dropped);
        QCOMPARE(f.settings.contains(QStringLiteral("STS_EXPIRE_TIME_U1")), !dropped);
        // Refused credentials are fetched anew and the upload sent once more.
        QCOMPARE(f.puts().size(), dropped ? 2 : 1);
        QCOMPARE(f.credentialRequests(), dropped ? 2 : 1);
        f.upload();
        // The next upload is refused again: when the client is dropped, that costs a fetch, a
        // retry and a second fetch, for 2 + 2 = 4; when it is kept, the count stays at 1.
        QCOMPARE(f.credentialRequests(), dropped ? 4 : 1);
    }

    void anotherSignedInUserGetsTheirOwnCredentials()
    {
        Fixture f;
        f.server.setReply(CREDENTIALS, credentialReply(credentials(in(3600), QStringLiteral("STS.u1"))));
        QCOMPARE(f.upload(), QStringLiteral("U1/P1/SMPL_a.jpg"));
        // Saving a new session switches the user without a sign-out; the client must notice the
        // change of user and fetch with U2's cookie.
        f.session.saveSession(QStringLiteral("other-token"), QStringLiteral("U2"), QStringLiteral("two"),
            QStringLiteral("13900139000"));
        f.server.setReply(CREDENTIALS,
            credentialReply(credentials(in(3600), QStringLiteral("STS.u2"), QStringLiteral("U2"))));
        QCOMPARE(f.upload(), QStringLiteral("U2/P1/SMPL_a.jpg"));
        QCOMPARE(f.credentialRequests(), 2);
        QCOMPARE(f.server.requests(CREDENTIALS).at(1).header(QStringLiteral("Cookie")),
            QStringLiteral("sessionid=other-token"));
        QVERIFY(f.puts().at(1).header(QStringLiteral("Authorization"))->contains("STS.u2"));
        // Each user keeps their own cache entry: U1's record stays when U2's is saved.
        QVERIFY(f.secrets.value(QStringLiteral("STS_TOKEN_U1")));
        QVERIFY(f.secrets.value(QStringLiteral("STS_TOKEN_U2")));
    }

    void signingOutDropsEveryCachedCredential()
    {
        Fixture f;
        f.server.setReply(CREDENTIALS, credentialReply(credentials(in(3600))));
        f.upload();
        // U0's record is one the client never loaded; sign-out must remove it as well, not only
        // the current user's record.
        f.cache(QStringLiteral("U0"), credentials(in(3600)),
            static_cast<double>(START.addSecs(3600).toSecsSinceEpoch()));
        f.session.logout();
        QVERIFY(!f.oss.hasClient());
        // The removals run on by themselves, the settings file written off the main thread.
        QTRY_VERIFY_WITH_TIMEOUT(f.secrets.keys().isEmpty(), 30'000);
        QVERIFY(!f.settings.contains(QStringLiteral("STS_EXPIRE_TIME_U1")));
        QVERIFY(!f.settings.contains(QStringLiteral("STS_EXPIRE_TIME_U0")));
        // Either the settings file was never written, or it was written and holds no expiry key.
        QVERIFY(!QFile(f.settings.fileName()).exists()
            || !fileText(f.settings.fileName()).contains("STS_EXPIRE"));
    }

    // The expiry reaches the settings file on disk, written off the main thread, and the settings
    // read it once the save is done.
    void theExpiryIsWrittenToTheSettingsFile()
    {
        Fixture f;
        const QString file = f.settings.fileName();
        f.server.setReply(CREDENTIALS, credentialReply(credentials(in(3600))));
        f.upload();
        // The file is read right after the upload returns, so the expiry write must be on disk by
        // then.
        QVERIFY(fileText(file).contains("STS_EXPIRE_TIME_U1="));
        QCOMPARE(f.settings.value(QStringLiteral("STS_EXPIRE_TIME_U1")).toDouble(),
            static_cast<double>(START.addSecs(3600).toSecsSinceEpoch()));
    }

    // Credentials that arrive after their user signed out serve no upload and are not kept.
    void credentialsArrivingAfterSignOutAreDropped()
    {
        Fixture f;
        // A 300 ms delay keeps the fetch in flight; the test waits until the server has seen it,
        // then signs out while the reply is still pending.
        f.server.setReply(CREDENTIALS, credentialReply(credentials(in(3600)), 300));
        auto upload = f.oss.pubObject(QStringLiteral("P1/SMPL_a.jpg"), QByteArray("frame-bytes"));
        QTRY_COMPARE_WITH_TIMEOUT(f.credentialRequests(), 1, 30'000);
        f.session.logout();
        // The late credentials are not used: the upload gives an empty key, no PUT is sent, and
        // neither the client nor any cache entry is kept.
        QCOMPARE(TaskRunner::run(std::move(upload)), QString());
        QVERIFY(f.puts().isEmpty());
        QVERIFY(!f.oss.hasClient());
        QCOMPARE(f.secrets.keys(), QStringList());
        QVERIFY(!f.settings.contains(QStringLiteral("STS_EXPIRE_TIME_U1")));
    }

    void withNoSignedInUserTheCacheKeysEndInGuest()
    {
        Fixture f;
        // With no user signed in, the cache keys end in _GUEST, and the upload still fetches and
        // caches credentials.
        f.session.logout();
        f.server.setReply(CREDENTIALS, credentialReply(credentials(in(3600))));
        f.upload();
        QVERIFY(f.secrets.value(QStringLiteral("STS_TOKEN_GUEST")));
        QVERIFY(f.settings.contains(QStringLiteral("STS_EXPIRE_TIME_GUEST")));
    }

    void downloadsIntoAFileOrLeavesItAlone()
    {
        Fixture f;
        f.server.setReply(CREDENTIALS, credentialReply(credentials(in(3600))));
        // The object is 5000 bytes, a body large enough that progress is reported before the last
        // call reaches 1.0.
        f.server.setReply(QStringLiteral("/bkt/U1/P1/a.bin"),
            TestHttpServer::Reply { 200, QByteArray(5000, 'z'), "application/octet-stream", {}, 0 });
        const QString target = f.dir.filePath(QStringLiteral("a.bin"));
        QList<double> progress;
        QVERIFY(TaskRunner::run(
            f.oss.getObject(QStringLiteral("P1/a.bin"), target, [&](double p) { progress.append(p); })));
        QFile file(target);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray(5000, 'z'));
        QCOMPARE(progress.last(), 1.0);
        const auto get = f.server.requests(QStringLiteral("/bkt/U1/P1/a.bin")).at(0);
        QCOMPARE(get.method, QStringLiteral("GET"));
        QVERIFY(get.header(QStringLiteral("Authorization"))
                    ->startsWith(QStringLiteral("OSS4-HMAC-SHA256 Credential=STS.one/")));

        // A refused download leaves neither a new file nor a changed one.
        StdoutCapture out;
        const QString missing = f.dir.filePath(QStringLiteral("missing.bin"));
        // No reply is set for none.bin, and the download into missing.bin fails without creating
        // that file.
        QVERIFY(!TaskRunner::run(f.oss.getObject(QStringLiteral("P1/none.bin"), missing)));
        QVERIFY(!QFile::exists(missing));
        // The 404 for a file that already exists must leave its 5000 bytes as they were, not
        // truncate it.
        f.server.setReply(QStringLiteral("/bkt/U1/P1/a.bin"), storageError(404, QStringLiteral("NoSuchKey")));
        QVERIFY(!TaskRunner::run(f.oss.getObject(QStringLiteral("P1/a.bin"), target)));
        QVERIFY(file.seek(0));
        QCOMPARE(file.readAll(), QByteArray(5000, 'z'));
        QCOMPARE(printedLines(out.finish()).last(), QStringLiteral("下载文件失败: HTTP 404 NoSuchKey"));
        // Only the downloaded file and the settings file remain in the folder, so the failed
        // downloads left no partial files behind.
        QCOMPARE(QDir(f.dir.path()).entryList(QDir::Files),
            (QStringList { QStringLiteral("a.bin"), QStringLiteral("settings.ini") }));
    }

    // A body past its cap, told by its Content-Length or by its bytes, aborts the transfer at once
    // and fails it, naming the path and the bytes read, whatever the status: the store's answer
    // to an upload and its errors are a short XML document at most, an object a sample frame. The
    // client held no more than the cap meanwhile, keeps its credentials, and the next transfer
    // works.
    void aBodyPastItsCapFailsTheTransfer_data()
    {
        QTest::addColumn<bool>("download");
        QTest::addColumn<int>("status");
        QTest::addColumn<std::optional<qint64>>("announced");
        QTest::addColumn<QString>("told");
        // Store replies are capped at 65536 bytes; a body without a length is cut off at the first
        // byte past the cap, hence 65537 bytes read.
        const QString small
            = QStringLiteral("is over its cap of 65536 bytes: aborted after 65537 bytes read");
        const std::optional<qint64> endless;
        QTest::newRow("an upload's answer that never ends") << false << 200 << endless << small;
        QTest::newRow("an upload's error that never ends") << false << 403 << endless << small;
        // 1 << 30 = 1073741824 announced bytes exceed the cap before any byte is read, so the
        // abort happens after 0 bytes.
        QTest::newRow("an upload's answer past the cap")
            << false << 200 << std::optional<qint64>(qint64(1) << 30)
            << QStringLiteral(
                   "announces 1073741824 bytes, over its cap of 65536: aborted after 0 bytes read");
        // An object download succeeding with 200 uses the larger object cap, 16777216 bytes, while
        // a download's error reply falls back to the reply cap.
        QTest::newRow("an object that never ends")
            << true << 200 << endless
            << QStringLiteral("is over its cap of 16777216 bytes: aborted after 16777217 bytes read");
        QTest::newRow("an object past the cap")
            << true << 200 << std::optional<qint64>(OssClient::OBJECT_CAP_BYTES + 1)
            << QStringLiteral(
                   "announces 16777217 bytes, over its cap of 16777216: aborted after 0 bytes read");
        QTest::newRow("a download's error that never ends") << true << 404 << endless << small;
    }

    void aBodyPastItsCapFailsTheTransfer()
    {
        QFETCH(bool, download);
        QFETCH(int, status);
        QFETCH(std::optional<qint64>, announced);
        QFETCH(QString, told);
        Fixture f;
        f.server.setReply(CREDENTIALS, credentialReply(credentials(in(3600))));
        FloodServer store;
        // This second client points at the flood server for storage but shares the fixture's API
        // and session, so its credentials still come from the test server.
        OssClient oss(
            f.api, f.session, [&f] { return f.now; }, store.baseUrl());
        // The flood sends the XML opening, then repeats the chunk, either with no end or with the
        // announced Content-Length, under the given status.
        store.flood("<?xml version=\"1.0\"?><Error>", QByteArray("<Code>Flood</Code>").repeated(1000),
            announced, status);
        const QString key = download ? QStringLiteral("P1/a.bin") : QStringLiteral("P1/SMPL_a.jpg");
        const QString target = f.dir.filePath(QStringLiteral("a.bin"));
        const QString text = QStringLiteral("the reply to /bkt/U1/") + key + QLatin1Char(' ') + told;
        // This mirrors the client's choice: only a successful download is read under the object
        // cap, and every other reply is read under the reply cap.
        const qint64 cap
            = download && status == 200 ? OssClient::OBJECT_CAP_BYTES : OssClient::STORE_REPLY_CAP_BYTES;

        StdoutCapture out;
        HeapPeak heap;
        if (download) {
            QVERIFY(!TaskRunner::run(oss.getObject(key, target)));
        } else {
            const OssClient::Stored stored = TaskRunner::run(oss.putObject(key, QByteArray("frame-bytes")));
            QCOMPARE(stored.fullKey, QString());
            QCOMPARE(stored.failure, text);
        }
        // The heap peak covers the whole failed transfer, so it bounds what the client held while
        // reading the flood.
        const qint64 held = heap.stop();
        QCOMPARE(printedLines(out.finish()).last(),
            (download ? QStringLiteral("下载文件失败: ") : QStringLiteral("上传文件失败: ")) + text);
        QVERIFY(!QFile::exists(target));

        // The flood server judges the cap, the heap peak and whether a length was announced; if
        // that check fails, the row stops, since the retry below would mean nothing.
        store.checkClientWentNearCap(cap, held, announced.has_value());
        if (QTest::currentTestFailed())
            return;

        // From here the store answers normally: "frame" for a download, or an empty 200 for an
        // upload.
        store.answer(download ? QByteArray("frame") : QByteArray());
        if (download) {
            QVERIFY(TaskRunner::run(oss.getObject(key, target)));
            QCOMPARE(fileText(target), QByteArray("frame"));
        } else {
            QCOMPARE(TaskRunner::run(oss.putObject(key, QByteArray("frame-bytes"))).fullKey,
                QStringLiteral("U1/") + key);
        }
        // Only one credential request was made, so the oversized reply did not drop the client or
        // its credentials.
        QCOMPARE(f.credentialRequests(), 1);
    }

    // A download the disk cannot hold stops at the write that fails, says why and leaves no file.
    void aDownloadTheDiskCannotHoldLeavesNoFile()
    {
        Fixture f;
        f.server.setReply(CREDENTIALS, credentialReply(credentials(in(3600))));
        FloodServer store;
        OssClient oss(
            f.api, f.session, [&f] { return f.now; }, store.baseUrl());
        // The body is 64 KiB of 'z' and has no announced end, so only the file size limit stops
        // the download.
        store.flood({}, QByteArray(64 * 1024, 'z'));
        const QString target = f.dir.filePath(QStringLiteral("a.bin"));
        StdoutCapture out;
        {
            // Not on a piece's edge: the write that meets the limit is cut short, and the cause
            // must still be told.
            const FileSizeLimit limit(8 * 1024 * 1024 + 1000);
            QVERIFY(!TaskRunner::run(oss.getObject(QStringLiteral("P1/a.bin"), target)));
        }
        // The write failure's own text is printed, not a generic failure line.
        QCOMPARE(printedLines(out.finish()).last(), QStringLiteral("下载文件失败: File too large"));
        QCOMPARE(QDir(f.dir.path()).entryList(QDir::Files), QStringList { QStringLiteral("settings.ini") });
        // The flood connection must close, showing the client stopped reading and did not just
        // stop writing.
        QTRY_COMPARE_WITH_TIMEOUT(store.floodsEnded(), 1, 30'000);
    }

    // No upload of a session goes out once it is over, and those in flight are aborted at once
    // (the store would hold them for a minute).
    void callingOffAbortsUploadsInFlightAndSendsNoneQueued_data()
    {
        QTest::addColumn<bool>("signOut");
        QTest::newRow("the caller calls them off") << false;
        QTest::newRow("the user signs out") << true;
    }
    void callingOffAbortsUploadsInFlightAndSendsNoneQueued()
    {
        QFETCH(bool, signOut);
        Fixture f;
        ReplyGate gate;
        f.server.setReply(CREDENTIALS, credentialReply(credentials(in(3600))));
        f.holdUploads(gate);
        const Cancellation cancellation;
        const auto ends = std::make_shared<QStringList>();
        // Nine uploads share one cancellation, and each is held at the gate once it reaches the
        // server.
        f.startUploads(9, cancellation, ends);
        // Six go out (what the connection allows), three wait their turn.
        QTRY_COMPARE_WITH_TIMEOUT(f.puts().size(), 6, 30'000);
        QTest::qWait(200);
        QCOMPARE(f.puts().size(), 6);
        if (signOut)
            f.session.logout();
        else
            cancellation.cancel();
        // All nine, both the six held at the gate and the three still queued, must end as
        // cancelled before the gate opens.
        QTRY_COMPARE_WITH_TIMEOUT(ends->count(QStringLiteral("cancelled")), 9, 30'000);
        gate.open();
        // An upload made now, signed in again, waits behind any that were still to go out: once
        // it is stored, none of the called-off ones followed it.
        if (signOut)
            f.session.saveSession(QStringLiteral("session-token"), QStringLiteral("U1"),
                QStringLiteral("name"), QStringLiteral("13800138000"));
        // This new upload queues behind anything still waiting, so once it is stored as the
        // seventh and last PUT, no called-off upload was sent.
        QCOMPARE(f.upload(QStringLiteral("P1/after.jpg")), QStringLiteral("U1/P1/after.jpg"));
        QCOMPARE(f.puts().size(), 7);
        QCOMPARE(f.puts().last().path, QStringLiteral("/bkt/U1/P1/after.jpg"));
    }

    // Credentials are chosen when an upload is sent, not when it is queued: those near their end
    // by then are replaced, once for all the uploads that need them.
    void uploadsAreSignedWhenSentWithLiveCredentials()
    {
        Fixture f;
        ReplyGate gate;
        // The first credentials expire 100 seconds after START; the six uploads sent at START are
        // signed with them.
        f.server.setReply(CREDENTIALS, credentialReply(credentials(in(100), QStringLiteral("STS.first"))));
        f.holdUploads(gate);
        const auto ends = std::make_shared<QStringList>();
        f.startUploads(9, Cancellation(), ends);
        QTRY_COMPARE_WITH_TIMEOUT(f.puts().size(), 6, 30'000);
        // 50 s later the first credentials have less than a minute left.
        f.now = START.addSecs(50);
        f.server.setReply(CREDENTIALS, credentialReply(credentials(in(3600), QStringLiteral("STS.second"))));
        gate.open();
        QTRY_COMPARE_WITH_TIMEOUT(ends->count(QStringLiteral("running")), 0, 30'000);
        QCOMPARE(ends->filter(QStringLiteral("U1/P1/")).size(), 9);
        // Three late uploads cost one fetch between them, so the total is two.
        QCOMPARE(f.credentialRequests(), 2);
        const auto puts = f.puts();
        QCOMPARE(puts.size(), 9);
        for (qsizetype i = 0; i < puts.size(); ++i) {
            // The first six PUTs, sent before the clock moved, carry STS.first, and the last three
            // carry STS.second.
            QVERIFY2(
                puts[i].header(QStringLiteral("Authorization"))->contains(i < 6 ? "STS.first" : "STS.second"),
                qPrintable(QString::number(i)));
        }
    }

    // Credentials that expired on the way are fetched anew and the upload sent once more.
    void anUploadRefusedForExpiredCredentialsIsSentOnceMore()
    {
        Fixture f;
        // The queued reply answers the first fetch with STS.old, and every later fetch gets
        // STS.new.
        f.server.enqueueReply(CREDENTIALS, credentialReply(credentials(in(3600), QStringLiteral("STS.old"))));
        f.server.setReply(CREDENTIALS, credentialReply(credentials(in(3600), QStringLiteral("STS.new"))));
        f.server.setHandler(
            [](const TestHttpServer::Request& request) -> std::optional<TestHttpServer::Reply> {
                if (request.method != QLatin1String("PUT"))
                    return std::nullopt;
                // Any PUT signed with STS.old is refused as expired, and the rest succeed.
                if (request.header(QStringLiteral("Authorization"))->contains(QStringLiteral("STS.old")))
                    return storageError(
                        403, QStringLiteral("SecurityTokenExpired"), QStringLiteral("has expired"));
                return TestHttpServer::Reply { 200, {}, "text/plain", {}, 0 };
            });
        QCOMPARE(f.upload(), QStringLiteral("U1/P1/SMPL_a.jpg"));
        // There is one refused PUT and one retry, with one fetch for each.
        QCOMPARE(f.puts().size(), 2);
        QCOMPARE(f.credentialRequests(), 2);
    }

    // The time-out counts from the send: uploads waiting their turn behind a slow store are not
    // lost, however long they wait.
    void aSlowStoreLosesNoUploadWaitingItsTurn()
    {
        Fixture f;
        // The time-out is 5000 ms, and every PUT is answered after 2000 ms.
        f.oss.setTransferTimeout(5000);
        f.server.setReply(CREDENTIALS, credentialReply(credentials(in(3600))));
        f.server.setHandler(
            [](const TestHttpServer::Request& request) -> std::optional<TestHttpServer::Reply> {
                if (request.method != QLatin1String("PUT"))
                    return std::nullopt;
                return TestHttpServer::Reply { 200, {}, "text/plain", {}, 2000 };
            });
        const auto ends = std::make_shared<QStringList>();
        // Four rounds: the last waits 6 s for its turn, longer than the time-out.
        f.startUploads(19, Cancellation(), ends);
        QTRY_COMPARE_WITH_TIMEOUT(ends->count(QStringLiteral("running")), 0, 60'000);
        QCOMPARE(ends->filter(QStringLiteral("U1/P1/")).size(), 19);
    }

    void objectAddressesArePresignedFromTheCredentials()
    {
        Fixture f;
        // With no client yet there is nothing to sign with, so the address is empty; no fetch is
        // made for it.
        QCOMPARE(f.oss.getObjectUrl(QStringLiteral("U1/P1/x.jpg")), QString());
        f.server.setReply(CREDENTIALS, credentialReply(credentials(in(3600))));
        const QString key = f.upload(QStringLiteral("P1/x y.jpg"));
        const QUrl url(f.oss.getObjectUrl(key));
        // The address is path-style on the test server, with the space percent-encoded in the
        // path.
        QCOMPARE(url.adjusted(QUrl::RemoveQuery).toString(QUrl::FullyEncoded),
            f.server.baseUrl() + QStringLiteral("/bkt/U1/P1/x%20y.jpg"));
        const QUrlQuery query(url);
        QCOMPARE(query.queryItemValue(QStringLiteral("x-oss-signature-version")),
            QStringLiteral("OSS4-HMAC-SHA256"));
        QCOMPARE(query.queryItemValue(QStringLiteral("x-oss-credential"), QUrl::FullyDecoded),
            QStringLiteral("STS.one/20250601/cn-beijing/oss/aliyun_v4_request"));
        QCOMPARE(query.queryItemValue(QStringLiteral("x-oss-date")), QStringLiteral("20250601T120000Z"));
        // Presigned addresses stay valid for 600 seconds.
        QCOMPARE(query.queryItemValue(QStringLiteral("x-oss-expires")), QStringLiteral("600"));
        QCOMPARE(query.queryItemValue(QStringLiteral("x-oss-security-token"), QUrl::FullyDecoded), TOKEN);
        // A SHA-256 signature in hex is 64 characters.
        QCOMPARE(query.queryItemValue(QStringLiteral("x-oss-signature")).size(), 64);

        // Without an endpoint override the address is the bucket's host in the credentials' region.
        OssClient publicHost(
            f.api, f.session, [&f] { return f.now; }, QString());
        // A download into a folder that does not exist builds the client and sends nothing.
        QVERIFY(!TaskRunner::run(
            publicHost.getObject(QStringLiteral("x"), f.dir.filePath(QStringLiteral("no/such/dir/x")))));
        QVERIFY(publicHost.getObjectUrl(QStringLiteral("U1/P1/x.jpg"))
                    .startsWith(QStringLiteral("https://bkt.oss-cn-beijing.aliyuncs.com/U1/P1/x.jpg?")));
    }
};

QTEST_GUILESS_MAIN(TestOssClient)
#include "TestOssClient.moc"
