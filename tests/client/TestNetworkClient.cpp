/*
 * Checks how NetworkClient sends requests, unwraps the server's JSON envelope into results or
 * APIError kinds, logs, refuses addresses, caps reply bodies, ends a refused session, and
 * schedules, cancels and times out requests. Before each test, init() rebuilds the settings, an
 * in-memory secret store, a SessionManager and a TestHttpServer, and client() binds a fresh
 * NetworkClient to that session. failure() runs one request that must fail and hands back its
 * APIError. track() records how a request that nobody awaits ended in a shared list, which the
 * tests poll. LogTail and LogMark show only what the logs gained during one step.
 */
#include "client/EmptyBody.h"
#include "client/MemorySecretStore.h"
#include "client/NetworkClient.h"
#include "client/ReplyBody.h"
#include "client/SessionManager.h"
#include "support/FloodServer.h"
#include "support/HeapPeak.h"
#include "support/LogMark.h"
#include "support/ReplyGate.h"
#include "support/TaskRunner.h"
#include "support/TestHttpServer.h"
#include "support/TestLogs.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <stdexcept>

namespace {
// The path as callers pass it; the server sees it under the client's /api/v0 prefix, as
// CHECK_LOGIN_PATH and the last test's apiPrefix() check show.
const QString CHECK_LOGIN = QStringLiteral("/users/checkLogin");
const QString CHECK_LOGIN_PATH = QStringLiteral("/api/v0/users/checkLogin");
const QString TOKEN_A = QStringLiteral("TOKEN-A");
const QString MOBILE = QStringLiteral("13800000000");

// What the client log gained since this object was made.
class LogTail {
public:
    // The log file's size is taken now, so text() returns only bytes written later; a file not yet
    // there has size 0, so all of it later counts.
    LogTail()
        : m_path(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)
            + QStringLiteral("/Logs/client.log"))
        , m_start(QFileInfo(m_path).size())
    {
    }
    QString text() const
    {
        // A log that cannot be opened reads as empty text, which the tests expecting log lines
        // then fail on.
        QFile file(m_path);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        file.seek(m_start);
        return QString::fromUtf8(file.readAll());
    }

private:
    QString m_path;
    qint64 m_start;
};

// A payload record: a required text, and a decoder that can fail in a way that is not about JSON.
struct Probe {
    QString name;
    static Probe fromJson(const QJsonValue& value)
    {
        const JsonReader reader(value);
        // The check comes before the name is read, so an "explode" record throws a plain
        // std::runtime_error; a missing or non-text name fails inside the reader instead, which
        // the client reports as decodingError, not requestFailed.
        if (reader.has(QStringLiteral("explode")))
            throw std::runtime_error("not a decoding problem");
        return { reader.string(QStringLiteral("name")) };
    }
};

using Kind = APIError::Kind;
} // namespace

class TestNetworkClient : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Held by pointer so that init() can replace each of them before every test; m_dir and m_logs
    // stay for the whole run, which is why init() clears the settings file.
    std::unique_ptr<QSettings> m_settings;
    std::unique_ptr<MemorySecretStore> m_secrets;
    TestLogs m_logs;
    std::unique_ptr<SessionManager> m_session;
    std::unique_ptr<TestHttpServer> m_server;

    // An empty base address means the test server; any other one, even one that is not an address,
    // is used as given, which the refusal tests depend on.
    NetworkClient client(const QString& baseURL = {})
    {
        return NetworkClient(baseURL.isEmpty() ? m_server->baseUrl() : baseURL, *m_session);
    }

    // Runs `request` on by itself; its end goes into `ends` at `index`: "true", "cancelled" or the
    // error.
    static QCoro::Task<> track(int index, QCoro::Task<bool> request, std::shared_ptr<QStringList> ends)
    {
        // The caller must have appended an entry at `index` before calling.
        // Cancellation::Cancelled is caught ahead of std::exception so a called-off request reads
        // "cancelled" and not as an error text. `ends` is shared so the list outlives the test's
        // loop while the coroutine still writes into it.
        try {
            (*ends)[index] = (co_await std::move(request)) ? QStringLiteral("true") : QStringLiteral("false");
        } catch (const Cancellation::Cancelled&) {
            (*ends)[index] = QStringLiteral("cancelled");
        } catch (const std::exception& e) {
            (*ends)[index] = QString::fromUtf8(e.what());
        }
    }

    // Any exception other than APIError passes through; a call that succeeds throws
    // std::runtime_error, so a test that expects a failure cannot silently pass.
    template <typename T = bool> APIError failure(NetworkClient& client, const QString& path = CHECK_LOGIN)
    {
        try {
            TaskRunner::run(client.request<T>(path, EmptyBody {}));
        } catch (const APIError& e) {
            return e;
        }
        throw std::runtime_error("the call did not fail");
    }

private slots:
    // Runs before each test function, so every test starts signed out, with no stored secrets and
    // a server with no replies set.
    void init()
    {
        m_settings = std::make_unique<QSettings>(
            m_dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
        m_settings->clear();
        m_secrets = std::make_unique<MemorySecretStore>();
        m_session = std::make_unique<SessionManager>(*m_settings, *m_secrets, m_logs.client, m_logs.biz);
        m_server = std::make_unique<TestHttpServer>();
    }

    void sendsAPostWithTheSessionCookie_data()
    {
        QTest::addColumn<std::optional<QString>>("token");
        QTest::addColumn<std::optional<QString>>("cookie");
        // The token goes into the cookie verbatim after "sessionid=", its '=' and ';' included; an
        // empty token sends no Cookie header, just as having no session does.
        QTest::newRow("token") << std::optional<QString>("tok=1;x")
                               << std::optional<QString>("sessionid=tok=1;x");
        QTest::newRow("empty token") << std::optional<QString>("") << std::optional<QString>();
        QTest::newRow("guest") << std::optional<QString>() << std::optional<QString>();
    }

    void sendsAPostWithTheSessionCookie()
    {
        QFETCH(std::optional<QString>, token);
        QFETCH(std::optional<QString>, cookie);
        // The guest row saves no session at all.
        if (token)
            m_session->saveSession(
                *token, QStringLiteral("u1"), QStringLiteral("name"), QStringLiteral("13800000000"));
        m_server->setReply(CHECK_LOGIN_PATH, TestHttpServer::json(R"({"requestId":"r/1","data":true})"));
        auto transport = client();

        // Made after the client, just before the request, so the expected blocks below come from
        // this one call.
        const LogTail log;
        QVERIFY(TaskRunner::run(transport.request<bool>(CHECK_LOGIN, EmptyBody {})));

        const auto requests = m_server->requests();
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests[0].method, QStringLiteral("POST"));
        QCOMPARE(requests[0].path, CHECK_LOGIN_PATH);
        QCOMPARE(
            requests[0].header(QStringLiteral("Content-Type")), std::optional<QString>("application/json"));
        QCOMPARE(requests[0].header(QStringLiteral("Cookie")), cookie);
        QCOMPARE(requests[0].body, QByteArray("{}"));

        // The log replaces the cookie's value with ***, and the token itself must appear nowhere
        // in it, as checked at the end.
        const QString headers = cookie ? QStringLiteral("  Content-Type: application/json\n  Cookie: ***\n")
                                       : QStringLiteral("  Content-Type: application/json\n");
        const QString expected
            = QStringLiteral("[CLIENT-NETWORK] \n=== Request ===\nPOST %1/api/v0/users/checkLogin\n"
                             "Headers:\n%2Body: {}\n===============\n")
                  .arg(m_server->baseUrl(), headers);
        const QString text = log.text();
        QVERIFY2(text.contains(expected), qPrintable(text));
        // The logged response body is the JSON written out again, not the bytes received: its keys
        // come sorted ("data" before "requestId") and "r/1" is written "r\/1".
        QVERIFY(text.contains(
            QStringLiteral("[CLIENT-NETWORK] \n=== Response ===\nStatus: 200\n"
                           "Body: {\"data\":true,\"requestId\":\"r\\/1\"}\n================\n")));
        // An empty token is skipped, since every text contains the empty string.
        if (token && !token->isEmpty())
            QVERIFY(!text.contains(*token));
    }

    void sendsNoBodyWhenThereIsNone()
    {
        m_server->setReply(CHECK_LOGIN_PATH, TestHttpServer::json(R"({"requestId":"r","data":true})"));
        auto transport = client();
        const LogTail log;
        // With no body the POST still carries Content-Type application/json and Content-Length 0,
        // and the log shows the body as "".
        QVERIFY(TaskRunner::run(transport.request<bool, EmptyBody>(CHECK_LOGIN, std::nullopt)));
        const auto requests = m_server->requests();
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests[0].method, QStringLiteral("POST"));
        QVERIFY(requests[0].body.isEmpty());
        QCOMPARE(requests[0].header(QStringLiteral("Content-Length")), std::optional<QString>("0"));
        QCOMPARE(
            requests[0].header(QStringLiteral("Content-Type")), std::optional<QString>("application/json"));
        QVERIFY(log.text().contains(QStringLiteral("\nBody: \"\"\n===============\n")));
    }

    void unwrapsTheEnvelope_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        // Rows with kind -1 expect the call to return true; rows with an empty replyBody leave the
        // logged body line unchecked.
        QTest::addColumn<int>("kind"); // -1: the call yields true
        QTest::addColumn<QString>("replyBody"); // the reply entry's body line

        const QByteArray good = R"({"requestId":"r","data":true})";
        // 299 is still a success and 300 is already a failure. The 401 row signs nobody out, since
        // no session is saved and so no cookie goes with it.
        QTest::newRow("299 passes") << 299 << good << -1
                                    << QStringLiteral("{\"data\":true,\"requestId\":\"r\"}");
        QTest::newRow("300") << 300 << good << int(Kind::requestFailed) << QString();
        QTest::newRow("401 with an envelope") << 401 << good << int(Kind::requestFailed) << QString();
        // Qt reports a 407 as a proxy error, but it is a reply like any other.
        QTest::newRow("407") << 407 << good << int(Kind::requestFailed)
                             << QStringLiteral("{\"data\":true,\"requestId\":\"r\"}");
        // A body that is not JSON at all is logged as one fixed quoted text instead of the bytes;
        // the empty body of the next row is logged the same way.
        QTest::newRow("500 with html") << 500 << QByteArray("<html>oops</html>") << int(Kind::requestFailed)
                                       << QStringLiteral("\"无法解码的响应数据\"");
        QTest::newRow("empty body") << 200 << QByteArray() << int(Kind::decodingError)
                                    << QStringLiteral("\"无法解码的响应数据\"");
        // A JSON value that is not an object is logged as itself but fails decoding, since it has
        // no envelope.
        QTest::newRow("bare JSON text")
            << 200 << QByteArray(R"("hello")") << int(Kind::decodingError) << QStringLiteral("\"hello\"");
        // The envelope must have a requestId, and null does not count as one.
        QTest::newRow("no requestId")
            << 200 << QByteArray(R"({"code":"","data":true})") << int(Kind::decodingError) << QString();
        QTest::newRow("null requestId") << 200 << QByteArray(R"({"requestId":null,"data":true})")
                                        << int(Kind::decodingError) << QString();
        // A code must be text: a numeric code fails decoding, an empty or null code counts as
        // none, and the text "0" already makes a business error.
        QTest::newRow("code as a number") << 200 << QByteArray(R"({"requestId":"r","code":0,"data":true})")
                                          << int(Kind::decodingError) << QString();
        QTest::newRow("code empty") << 200 << QByteArray(R"({"requestId":"r","code":"","data":true})") << -1
                                    << QString();
        QTest::newRow("code null") << 200 << QByteArray(R"({"requestId":"r","code":null,"data":true})") << -1
                                   << QString();
        QTest::newRow("code 0 as text") << 200 << QByteArray(R"({"requestId":"r","code":"0","data":true})")
                                        << int(Kind::businessError) << QString();
        // A null or missing data field is an invalid response, while data of the wrong type is a
        // decoding error.
        QTest::newRow("data null") << 200 << QByteArray(R"({"requestId":"r","data":null})")
                                   << int(Kind::invalidResponse) << QString();
        QTest::newRow("data missing")
            << 200 << QByteArray(R"({"requestId":"r","extra":1})") << int(Kind::invalidResponse) << QString();
        QTest::newRow("data of another type") << 200 << QByteArray(R"({"requestId":"r","data":"true"})")
                                              << int(Kind::decodingError) << QString();
    }

    void unwrapsTheEnvelope()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(int, kind);
        QFETCH(QString, replyBody);
        m_server->setReply(CHECK_LOGIN_PATH, TestHttpServer::json(body, status));
        auto transport = client();
        const LogTail log;
        if (kind < 0) {
            QVERIFY(TaskRunner::run(transport.request<bool>(CHECK_LOGIN, EmptyBody {})));
        } else {
            const APIError error = failure(transport);
            QCOMPARE(int(error.kind()), kind);
            // A failed HTTP status comes with an underlying error in the "HTTP" domain whose code
            // is the status and whose description is never empty.
            if (error.kind() == Kind::requestFailed) {
                QVERIFY(error.underlying());
                // The status and its reason phrase, never an empty error.
                QCOMPARE(error.underlying()->domain(), QStringLiteral("HTTP"));
                QCOMPARE(error.underlying()->code(), status);
                QVERIFY(!error.underlying()->description().isEmpty());
                if (status == 500) {
                    QCOMPARE(error.underlying()->text(),
                        QStringLiteral("Error Domain=HTTP Code=500 \"Internal Server Error\""));
                }
            }
            // The business error keeps the envelope's code; with no message in the envelope,
            // message() is empty.
            if (error.kind() == Kind::businessError) {
                QCOMPARE(error.code(), QStringLiteral("0"));
                QVERIFY(!error.message());
            }
        }
        // Every row, failing ones included, logs the request and a response block carrying its
        // status.
        const QString text = log.text();
        QVERIFY(text.contains(QStringLiteral("=== Request ===")));
        QVERIFY(text.contains(QStringLiteral("\n=== Response ===\nStatus: %1\n").arg(status)));
        if (!replyBody.isEmpty())
            QVERIFY2(text.contains(QStringLiteral("\nBody: %1\n================\n").arg(replyBody)),
                qPrintable(text));
    }

    // An answer without a reason phrase (every answer over HTTP/2) is told with the standard one;
    // an answer's own phrase stays.
    void anErrorStatusReadsWithItsReasonPhrase_data()
    {
        // The status lines end without CR LF; the server below adds it. A status code followed
        // only by a space also counts as having no phrase.
        QTest::addColumn<QByteArray>("statusLine");
        QTest::addColumn<QString>("text");
        QTest::newRow("503 without a phrase") << QByteArray(
            "HTTP/1.1 503") << QStringLiteral("Error Domain=HTTP Code=503 \"Service Unavailable\"");
        QTest::newRow("429 without a phrase") << QByteArray(
            "HTTP/1.1 429 ") << QStringLiteral("Error Domain=HTTP Code=429 \"Too Many Requests\"");
        QTest::newRow("a phrase of its own") << QByteArray("HTTP/1.1 503 Back soon")
                                             << QStringLiteral("Error Domain=HTTP Code=503 \"Back soon\"");
    }

    void anErrorStatusReadsWithItsReasonPhrase()
    {
        QFETCH(QByteArray, statusLine);
        QFETCH(QString, text);
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        // A raw TCP server so the status line can be written exactly. The "answered" property
        // makes a socket reply once even if readyRead fires again for the same request;
        // Content-Length 0 and the hang-up end the reply.
        connect(&server, &QTcpServer::newConnection, &server, [&server, statusLine] {
            QTcpSocket* socket = server.nextPendingConnection();
            connect(socket, &QTcpSocket::readyRead, socket, [socket, statusLine] {
                if (socket->property("answered").toBool())
                    return;
                socket->setProperty("answered", true);
                socket->write(statusLine + "\r\nContent-Type: text/plain\r\nContent-Length: 0\r\n\r\n");
                socket->disconnectFromHost();
            });
        });
        auto transport = client(QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort()));
        const APIError error = failure(transport);
        QCOMPARE(error.kind(), Kind::requestFailed);
        QVERIFY(error.underlying());
        QCOMPARE(error.underlying()->text(), text);
    }

    void followsNoRedirectToAnotherOrigin_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("302") << 302;
        QTest::newRow("307") << 307;
        QTest::newRow("308") << 308;
    }

    // A redirect must not carry the session cookie to a host the client was not pointed at; a
    // port of its own makes the second server another origin.
    void followsNoRedirectToAnotherOrigin()
    {
        // A saved session makes the request carry the cookie that the other server must never
        // receive.
        QFETCH(int, status);
        m_session->saveSession(QStringLiteral("tok"), QStringLiteral("u1"), QStringLiteral("name"),
            QStringLiteral("13800000000"));
        TestHttpServer other;
        const QString target = QStringLiteral("/api/v0/users/moved");
        other.setReply(target, TestHttpServer::json(R"({"requestId":"r","data":true})"));
        // The redirect's Location is the other server's full address, so following it would leave
        // this origin.
        TestHttpServer::Reply redirect = TestHttpServer::json(R"({"moved":true})", status);
        redirect.headers.insert(QStringLiteral("Location"), other.baseUrl() + target);
        m_server->setReply(CHECK_LOGIN_PATH, redirect);
        auto transport = client();
        const LogTail log;

        // The redirect itself becomes the failure: an HTTP-domain error whose code is the redirect
        // status.
        const APIError error = failure(transport);
        QCOMPARE(error.kind(), Kind::requestFailed);
        QVERIFY(error.underlying());
        QCOMPARE(error.underlying()->domain(), QStringLiteral("HTTP"));
        QCOMPARE(error.underlying()->code(), status);
        QVERIFY(other.requests().isEmpty());
        // The network layer keeps no body of a redirect when the request follows those of its own
        // origin, not even of one it then does not follow.
        QVERIFY2(log.text().contains(QStringLiteral("\n=== Response ===\nStatus: %1\n").arg(status)),
            qPrintable(log.text()));
    }

    void decodesPayloadRecordsStrictly()
    {
        auto transport = client();
        const QString path = QStringLiteral("/probe");
        const QString serverPath = QStringLiteral("/api/v0/probe");

        // One reply is queued for each request below, and fields of the record other than "name"
        // are ignored.
        m_server->enqueueReply(
            serverPath, TestHttpServer::json(R"({"requestId":"r","data":{"name":"n","x":1}})"));
        QCOMPARE(TaskRunner::run(transport.request<Probe>(path, EmptyBody {})).name, QStringLiteral("n"));

        // A name of the wrong type and a missing name both fail as decoding errors.
        m_server->enqueueReply(serverPath, TestHttpServer::json(R"({"requestId":"r","data":{"name":7}})"));
        QCOMPARE(failure<Probe>(transport, path).kind(), Kind::decodingError);

        m_server->enqueueReply(serverPath, TestHttpServer::json(R"({"requestId":"r","data":{}})"));
        QCOMPARE(failure<Probe>(transport, path).kind(), Kind::decodingError);

        // A decoder failure that is not about the JSON's shape is a failed request.
        m_server->enqueueReply(
            serverPath, TestHttpServer::json(R"({"requestId":"r","data":{"explode":true}})"));
        // The std::runtime_error Probe throws is reported as a failed request that keeps an
        // underlying error.
        const APIError other = failure<Probe>(transport, path);
        QCOMPARE(other.kind(), Kind::requestFailed);
        QVERIFY(other.underlying());
    }

    void refusesAddressesItMayNotUse_data()
    {
        QTest::addColumn<QString>("baseURL");
        QTest::addColumn<QString>("path");
        QTest::newRow("not an address") << QStringLiteral("not a url") << CHECK_LOGIN;
        QTest::newRow("no host") << QStringLiteral("https://") << CHECK_LOGIN;
        // A null base address here selects the test server, so only the blank in the path causes
        // the refusal.
        QTest::newRow("blank in the path") << QString() << QStringLiteral("/users/check login");
        // Plain http to a host that is not loopback is refused, as is any scheme other than http
        // and https.
        QTest::newRow("plain http to another host") << QStringLiteral("http://example.com") << CHECK_LOGIN;
        QTest::newRow("another scheme") << QStringLiteral("ftp://127.0.0.1") << CHECK_LOGIN;
    }

    void refusesAddressesItMayNotUse()
    {
        QFETCH(QString, baseURL);
        QFETCH(QString, path);
        auto transport = client(baseURL);
        const LogTail log;
        // Refused addresses fail as invalidResponse before anything is logged or sent; the empty
        // request list matters for the row that points at the test server.
        QCOMPARE(failure(transport, path).kind(), Kind::invalidResponse);
        QCOMPARE(log.text(), QString()); // nothing logged
        QVERIFY(m_server->requests().isEmpty()); // nothing sent
    }

    void acceptsHttpsAndLoopbackHttpOnly_data()
    {
        QTest::addColumn<QString>("origin");
        QTest::addColumn<bool>("acceptable");
        QTest::newRow("https") << QStringLiteral("https://api.example.com") << true;
        QTest::newRow("http 127.0.0.1") << QStringLiteral("http://127.0.0.1:8080") << true;
        QTest::newRow("http 127.1.2.3") << QStringLiteral("http://127.1.2.3") << true;
        QTest::newRow("http ::1") << QStringLiteral("http://[::1]:80") << true;
        QTest::newRow("http localhost") << QStringLiteral("http://LOCALHOST") << true;
        QTest::newRow("http private address") << QStringLiteral("http://10.0.0.1") << false;
        QTest::newRow("http name") << QStringLiteral("http://localhost.example.com") << false;
        QTest::newRow("ws") << QStringLiteral("ws://127.0.0.1") << false;
    }

    void acceptsHttpsAndLoopbackHttpOnly()
    {
        QFETCH(QString, origin);
        QFETCH(bool, acceptable);
        QCOMPARE(NetworkClient::isAcceptableOrigin(QUrl(origin)), acceptable);
    }

    void transportFailureIsARequestFailure()
    {
        // Listening and then closing leaves a local port that was just free and now has nobody
        // listening, so the connection is refused.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const quint16 port = closed.serverPort();
        closed.close();
        auto transport = client(QStringLiteral("http://127.0.0.1:%1").arg(port));
        const LogTail log;
        // A request that never got an answer is logged as a request without any response block.
        const APIError error = failure(transport);
        QCOMPARE(error.kind(), Kind::requestFailed);
        QVERIFY(error.underlying());
        QVERIFY(log.text().contains(QStringLiteral("=== Request ===")));
        QVERIFY(!log.text().contains(QStringLiteral("=== Response ===")));
    }

    void replyCutShortIsARequestFailure()
    {
        // A server that promises a longer body than it sends, then hangs up.
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        connect(&server, &QTcpServer::newConnection, &server, [&server] {
            QTcpSocket* socket = server.nextPendingConnection();
            connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                if (socket->property("answered").toBool())
                    return;
                socket->setProperty("answered", true);
                // The header promises 100 bytes but only 13 follow before the hang-up, and the cut
                // reply is not logged as a response.
                socket->write(
                    "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 100\r\n\r\n"
                    "{\"requestId\":");
                socket->disconnectFromHost();
            });
        });
        auto transport = client(QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort()));
        const LogTail log;
        QCOMPARE(failure(transport).kind(), Kind::requestFailed);
        QVERIFY(log.text().contains(QStringLiteral("=== Request ===")));
        QVERIFY(!log.text().contains(QStringLiteral("=== Response ===")));
    }

    // A body past the cap, told by its Content-Length or by its bytes, aborts the request at once:
    // a failed request that names the path and the bytes read, logged as an error, taken as
    // unheard (no answer of the server's) whatever the status said, and the session it carried
    // stays. The client held no more than the cap meanwhile, and the next request works.
    void aReplyPastTheCapFailsHoldingNoMoreThanTheCap_data()
    {
        // No announced length means a body without Content-Length that keeps coming. The cap is
        // 4194304 bytes, and such a body aborts after 4194305 bytes, one past the cap. An
        // announced length over the cap, such as 1 << 36 = 68719476736 or just cap + 1, aborts on
        // the headers alone, after 0 bytes.
        QTest::addColumn<std::optional<qint64>>("announced");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("told");
        const QString read
            = QStringLiteral("is over its cap of 4194304 bytes: aborted after 4194305 bytes read");
        QTest::newRow("a body that never ends") << std::optional<qint64>() << 200 << read;
        QTest::newRow("a 500 whose body never ends") << std::optional<qint64>() << 500 << read;
        QTest::newRow("a Content-Length past the cap")
            << std::optional<qint64>(qint64(1) << 36) << 200
            << QStringLiteral(
                   "announces 68719476736 bytes, over its cap of 4194304: aborted after 0 bytes read");
        QTest::newRow("a Content-Length one byte past the cap")
            << std::optional<qint64>(NetworkClient::REPLY_CAP_BYTES + 1) << 200
            << QStringLiteral("announces 4194305 bytes, over its cap of 4194304: aborted after 0 bytes read");
    }

    void aReplyPastTheCapFailsHoldingNoMoreThanTheCap()
    {
        QFETCH(std::optional<qint64>, announced);
        QFETCH(int, status);
        QFETCH(QString, told);
        constexpr qint64 CAP = NetworkClient::REPLY_CAP_BYTES;
        // The saved session must survive the abort: a body past the cap is no refusal.
        m_session->saveSession(TOKEN_A, QStringLiteral("u1"), QStringLiteral("n"), MOBILE);
        FloodServer server;
        // The body opens with the given prefix, followed by the record text repeated 2000 times,
        // with the announced length and status of the row.
        server.flood(R"({"requestId":"r","data":[)",
            QByteArray(R"({"projId":"p1","name":"n"},)").repeated(2000), announced, status);
        auto transport = client(server.baseUrl());
        const QString path = QStringLiteral("/project/list");
        const LogMark log(m_logs.client);
        QSignalSpy signOuts(m_session.get(), &SessionManager::userDidLogout);

        // Measures heap use around the failing request; the measured amount goes to the server's
        // check against the cap.
        HeapPeak heap;
        const APIError error = failure(transport, path);
        const qint64 held = heap.stop();
        const QString text = QStringLiteral("the reply to /api/v0/project/list ") + told;
        QCOMPARE(error.kind(), Kind::requestFailed);
        QVERIFY(error.underlying());
        // Code 5 is QNetworkReply::OperationCanceledError, the abort, and the error's text names
        // the full server path and the bytes read.
        QCOMPARE(
            error.underlying()->text(), QStringLiteral("Error Domain=QNetworkReply Code=5 \"%1\"").arg(text));
        // Taken as unheard even in the 500 row, since the body never arrived whole.
        QVERIFY(error.wentUnheard());
        // Exactly one error line reaches the client log, and it has the same text as the error.
        QCOMPARE(log.since().filter(QStringLiteral("ERROR")),
            QStringList { QStringLiteral("ERROR NETWORK ") + text });
        QCOMPARE(signOuts.size(), 0);
        QVERIFY(m_session->isLoggedIn());

        server.checkClientWentNearCap(CAP, held, announced.has_value());
        // Stops before the follow-up request once the heap check has failed.
        if (QTest::currentTestFailed())
            return;

        // After the abort the same client sends again and gets an ordinary reply.
        server.answer(R"({"requestId":"r","data":true})");
        QVERIFY(TaskRunner::run(transport.request<bool>(path, EmptyBody {})));
    }

    // A body of the cap's size is read whole.
    void aReplyAsLargeAsTheCapIsRead()
    {
        const QByteArray opening = "{\"requestId\":\"r\",\"data\":true,\"pad\":\"";
        const QByteArray closing = "\"}";
        // The opening is 36 bytes and the closing 2, so the padding is 4194304 − 38 = 4194266
        // bytes of 'x', making the body exactly the cap.
        const QByteArray body = opening
            + QByteArray(NetworkClient::REPLY_CAP_BYTES - opening.size() - closing.size(), 'x') + closing;
        QCOMPARE(body.size(), NetworkClient::REPLY_CAP_BYTES);
        m_server->setReply(CHECK_LOGIN_PATH, TestHttpServer::json(body));
        auto transport = client();
        QVERIFY(TaskRunner::run(transport.request<bool>(CHECK_LOGIN, EmptyBody {})));
    }

    // A reply whose manager goes before the event loop has turned (a client destroyed while its
    // request waits in a coroutine that is never resumed) leaves its body reader with nothing to
    // touch: the sanitizer tree caught the reader reaching into the deleted reply.
    void aBodyOutlivingItsReplyTouchesNothing()
    {
        auto manager = std::make_unique<QNetworkAccessManager>();
        QNetworkRequest request(QUrl(m_server->baseUrl() + QStringLiteral("/api/v0") + CHECK_LOGIN));
        // A reply made straight from a manager that is then destroyed; being the reply's parent,
        // the manager deletes it, and the body reader made on it must notice and not touch it.
        const ReplyBody body(*manager->post(request, QByteArray("{}")), NetworkClient::REPLY_CAP_BYTES);
        manager.reset();
        // Lets any queued events and deferred deletions run, so a reader still reaching into the
        // reply would do so here.
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents();
        QCOMPARE(body.received(), 0);
    }

    // A 401 to a request that carried the session's cookie ends that session, once however many
    // requests the server refuses; nothing else does.
    void refusedSessionEndsOnce_data()
    {
        // Status 0 points the client at a closed port, so no server answers at all.
        QTest::addColumn<int>("status"); // 0: no server answers
        QTest::addColumn<bool>("withCookie");
        QTest::addColumn<bool>("signsOut");
        QTest::newRow("401 with the cookie") << 401 << true << true;
        QTest::newRow("401 without a cookie") << 401 << false << false;
        QTest::newRow("403") << 403 << true << false;
        QTest::newRow("500") << 500 << true << false;
        QTest::newRow("no answer") << 0 << true << false;
    }

    void refusedSessionEndsOnce()
    {
        QFETCH(int, status);
        QFETCH(bool, withCookie);
        QFETCH(bool, signsOut);
        if (withCookie)
            m_session->saveSession(TOKEN_A, QStringLiteral("u1"), QStringLiteral("n"), MOBILE);
        m_server->setReply(
            CHECK_LOGIN_PATH, TestHttpServer::json(R"({"requestId":"r","data":true})", status));
        // A port freed again at once, used only by the row with status 0.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const QString unreachable = QStringLiteral("http://127.0.0.1:%1").arg(closed.serverPort());
        closed.close();
        auto transport = client(status == 0 ? unreachable : QString());

        const LogMark log(m_logs.biz);
        QSignalSpy signOuts(m_session.get(), &SessionManager::userDidLogout);
        // Both leave before either answer comes back.
        auto first = transport.request<bool>(CHECK_LOGIN, EmptyBody {});
        auto second = transport.request<bool>(CHECK_LOGIN, EmptyBody {});
        for (auto* call : { &first, &second }) {
            try {
                TaskRunner::run(std::move(*call));
                QFAIL("the call did not fail");
            } catch (const APIError& e) {
                QCOMPARE(e.kind(), Kind::requestFailed);
            }
        }
        QCOMPARE(signOuts.size(), signsOut ? 1 : 0);
        // For example, 403 with a cookie leaves the person signed in, and 401 without a cookie
        // finds nobody signed in to begin with.
        QCOMPARE(m_session->isLoggedIn(), withCookie && !signsOut);
        // A sign-out writes exactly one error line to the business log; every other row writes
        // none.
        QCOMPARE(log.since().filter(QStringLiteral("ERROR")),
            signsOut ? QStringList { QStringLiteral("ERROR USER session rejected by the server, signed out") }
                     : QStringList());
    }

    // A refusal that signs out also calls off the work the request was part of: it ends as called
    // off, not as a failure of its own to report.
    void aRefusalThatCallsItsWorkOffEndsAsCalledOff()
    {
        m_session->saveSession(TOKEN_A, QStringLiteral("u1"), QStringLiteral("n"), MOBILE);
        m_server->setReply(CHECK_LOGIN_PATH, TestHttpServer::json(R"({"requestId":"r","data":true})", 401));
        auto transport = client();
        // The sign-out cancels this work through the connection below; `context` ends that
        // connection with the test.
        const Cancellation work;
        QObject context;
        connect(m_session.get(), &SessionManager::userDidLogout, &context, [&work] { work.cancel(); });
        // The 401 signs out, the sign-out cancels the work, and the request then ends with
        // Cancelled and not with the APIError.
        QVERIFY_THROWS_EXCEPTION(Cancellation::Cancelled,
            TaskRunner::run(transport.request<bool, EmptyBody>(CHECK_LOGIN, EmptyBody {}, work)));
        QVERIFY(!m_session->isLoggedIn());
    }

    // A refusal of the session a request left with does not end the one signed in since.
    void refusalOfAnEarlierSessionKeepsTheCurrentOne()
    {
        m_session->saveSession(TOKEN_A, QStringLiteral("u1"), QStringLiteral("n"), MOBILE);
        m_server->setReply(CHECK_LOGIN_PATH, TestHttpServer::json(R"({"requestId":"r","data":true})", 401));
        auto transport = client();
        QSignalSpy signOuts(m_session.get(), &SessionManager::userDidLogout);
        // The request has already left with TOKEN-A when TOKEN-B is saved, so the 401 it gets
        // refers to the earlier session.
        auto call = transport.request<bool>(CHECK_LOGIN, EmptyBody {});
        m_session->saveSession(QStringLiteral("TOKEN-B"), QStringLiteral("u2"), QStringLiteral("m"), MOBILE);
        QVERIFY_THROWS_EXCEPTION(APIError, TaskRunner::run(std::move(call)));
        QCOMPARE(signOuts.size(), 0);
        QVERIFY(m_session->isLoggedIn());
        QCOMPARE(m_session->getUserConfig().sessionToken(), std::optional<QString>("TOKEN-B"));
    }

    // Work called off sends nothing more: requests waiting their turn stay unsent, and those in
    // flight are aborted at once instead of waiting for the server.
    void calledOffRequestsAreAbortedOrNeverSent()
    {
        ReplyGate gate;
        // Every request waits at the server until the gate opens, so the answers come only after
        // the cancellation.
        m_server->setHandler([&gate](const TestHttpServer::Request&) -> std::optional<TestHttpServer::Reply> {
            gate.wait();
            return TestHttpServer::json(R"({"requestId":"r","data":true})");
        });
        auto transport = client();
        const Cancellation cancellation;
        auto ends = std::make_shared<QStringList>();
        for (int i = 0; i < 8; ++i) {
            ends->append(QStringLiteral("running"));
            track(i, transport.request<bool, EmptyBody>(CHECK_LOGIN, EmptyBody {}, cancellation), ends);
        }
        // Six of the eight reach the server and two wait their turn in the client; all eight then
        // end as called off.
        QTRY_COMPARE_WITH_TIMEOUT(m_server->requests().size(), 6, 30'000);
        cancellation.cancel();
        QTRY_COMPARE_WITH_TIMEOUT(ends->count(QStringLiteral("cancelled")), 8, 30'000);
        gate.open();
        // A request made now waits behind any that were still to go out: once it is answered,
        // none of the called-off ones followed it.
        QVERIFY(TaskRunner::run(transport.request<bool, EmptyBody>(CHECK_LOGIN, EmptyBody {})));
        // Six held requests plus the new one make seven: the two that were waiting never went out.
        QCOMPARE(m_server->requests().size(), 7);
    }

    // Six requests held at the server fill every connection. A person's requests (the account's
    // check and the sign-out) never wait behind six of background work; and a sign-out that does
    // wait, behind six of a person's own, still leaves with the session it ends, although the
    // session was removed right after the call.
    void aPersonsRequestsLeaveAtOnceWithTheirSession_data()
    {
        QTest::addColumn<bool>("heldAreBackground");
        QTest::newRow("six descriptions held") << true;
        QTest::newRow("six of a person's requests held") << false;
    }

    void aPersonsRequestsLeaveAtOnceWithTheirSession()
    {
        QFETCH(bool, heldAreBackground);
        const QString held = QStringLiteral("/narvo/recoSmpl");
        const QString logoutPath = QStringLiteral("/api/v0/users/logout");
        ReplyGate gate;
        m_server->setHandler(
            [&gate, held](const TestHttpServer::Request& request) -> std::optional<TestHttpServer::Reply> {
                // Only the six requests on the held path wait at the gate; the check and the
                // sign-out are answered at once.
                if (request.path.endsWith(held))
                    gate.wait();
                return TestHttpServer::json(R"({"requestId":"r","data":true})");
            });
        m_session->saveSession(TOKEN_A, QStringLiteral("u1"), QStringLiteral("n"), MOBILE);
        auto transport = client();
        const auto priority
            = heldAreBackground ? NetworkClient::Priority::background : NetworkClient::Priority::interactive;
        auto ends = std::make_shared<QStringList>();
        for (int i = 0; i < 6; ++i) {
            ends->append(QStringLiteral("running"));
            track(i, transport.request<bool, EmptyBody>(held, EmptyBody {}, Cancellation(), priority), ends);
        }
        // Background work gets only RequestSlots::BACKGROUND_CONNECTIONS connections, so fewer
        // than six may reach the server; all six of a person's requests go out.
        const int sent = heldAreBackground ? RequestSlots::BACKGROUND_CONNECTIONS : 6;
        QTRY_COMPARE_WITH_TIMEOUT(m_server->requests().size(), sent, 30'000);

        ends->append(QStringLiteral("running"));
        track(6, transport.request<bool>(CHECK_LOGIN, EmptyBody {}), ends);
        ends->append(QStringLiteral("running"));
        track(7, transport.request<bool>(QStringLiteral("/users/logout"), EmptyBody {}), ends);
        // The session goes right after the sign-out is made, yet its request still leaves with
        // TOKEN-A, as the cookie check below shows.
        m_session->logout();
        // With background work held, the check and the sign-out are answered while all six held
        // ones are still running; with a person's own six held, the sign-out has not even reached
        // the server before the gate opens.
        if (heldAreBackground) {
            // Answered while all six are still held.
            QTRY_COMPARE_WITH_TIMEOUT(ends->mid(6), QStringList({ "true", "true" }), 30'000);
            QCOMPARE(ends->count(QStringLiteral("running")), 6);
            gate.open();
        } else {
            QCOMPARE(m_server->requests(logoutPath).size(), 0);
            gate.open();
            QTRY_COMPARE_WITH_TIMEOUT(ends->mid(6), QStringList({ "true", "true" }), 30'000);
        }
        const auto logouts = m_server->requests(logoutPath);
        QCOMPARE(logouts.size(), 1);
        QCOMPARE(logouts[0].header(QStringLiteral("Cookie")), std::optional<QString>("sessionid=" + TOKEN_A));
        QTRY_COMPARE_WITH_TIMEOUT(ends->count(QStringLiteral("true")), 8, 30'000);
    }

    // The time-out counts from the send, and says what it was.
    void theTimeOutCountsFromTheSend()
    {
        m_server->setHandler(
            [](const TestHttpServer::Request& request) -> std::optional<TestHttpServer::Reply> {
                auto reply = TestHttpServer::json(R"({"requestId":"r","data":true})");
                // Ordinary requests are answered after 2 s, and a body containing "late" after 7
                // s, longer than the 5 s time-out set below.
                reply.delayMs = request.body.contains("late") ? 7000 : 2000;
                return reply;
            });
        auto transport = client();
        transport.setRequestTimeout(5000);
        auto ends = std::make_shared<QStringList>();
        // Four rounds: the last waits 6 s for its turn, longer than the time-out.
        for (int i = 0; i < 19; ++i) {
            ends->append(QStringLiteral("running"));
            track(i, transport.request<bool, EmptyBody>(CHECK_LOGIN, EmptyBody {}, Cancellation()), ends);
        }
        QTRY_COMPARE_WITH_TIMEOUT(ends->count(QStringLiteral("running")), 0, 60'000);
        QCOMPARE(ends->count(QStringLiteral("true")), 19);

        try {
            // The "late" body draws a 7 s answer and hits the 5 s time-out: code 4 is
            // QNetworkReply::TimeoutError, and the text gives the time-out in seconds.
            TaskRunner::run(transport.send(CHECK_LOGIN, QByteArray("\"late\"")));
            QFAIL("no time-out");
        } catch (const APIError& e) {
            QCOMPARE(e.underlying()->text(),
                QStringLiteral("Error Domain=QNetworkReply Code=4 \"timed out after 5 s\""));
        }
    }

    void baseAddressComesFromTheEnvironment()
    {
        // The variable overrides the default address; once it is unset the default is https, and
        // the client's API prefix is /api/v0.
        qputenv("ZELOX_API_BASE_URL", "http://127.0.0.1:9");
        QCOMPARE(NetworkClient::defaultBaseURL(), QStringLiteral("http://127.0.0.1:9"));
        qunsetenv("ZELOX_API_BASE_URL");
        QVERIFY(NetworkClient::defaultBaseURL().startsWith(QStringLiteral("https://")));
        QCOMPARE(client().apiPrefix(), QStringLiteral("/api/v0"));
    }
};

QTEST_GUILESS_MAIN(TestNetworkClient)
#include "TestNetworkClient.moc"
