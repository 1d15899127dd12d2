// A sign-out the server always hears: the ended session's logout is kept in the secret store until
// the server answers it, sent again after pauses and at the next start, and forgotten once heard.
#include "client/NetworkClient.h"
#include "client/zelo/PendingLogouts.h"
#include "client/zelo/UserClient.h"
#include "library/Logger.h"
#include "support/LogMark.h"
#include "support/StandinServer.h"
#include "support/TaskRunner.h"
#include "support/TestHttpServer.h"
#include "support/TestSession.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

namespace {
const QString TOKEN = QStringLiteral("ENDED-TOKEN");
const QString LOGOUT_PATH = QStringLiteral("/api/v0/users/logout");

using Outcome = PendingLogouts::Outcome;

// A server that hangs up on the first `cuts` connections and answers the next ones with a whole
// reply of the API's; it counts the connections.
class CuttingServer {
public:
    explicit CuttingServer(int cuts)
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this, cuts] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                const bool cut = m_connections++ < cuts;
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, cut] {
                    if (socket->property("done").toBool())
                        return;
                    socket->setProperty("done", true);
                    if (!cut) {
                        const QByteArray body = R"({"requestId":"r","data":true})";
                        socket->write(
                            "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n"
                            "Content-Length: "
                            + QByteArray::number(body.size()) + "\r\n\r\n" + body);
                    }
                    socket->disconnectFromHost();
                });
            }
        });
        m_server.listen(QHostAddress::LocalHost);
    }
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }
    int connections() const { return m_connections; }

private:
    QTcpServer m_server;
    int m_connections = 0;
};

QString closedOrigin()
{
    QTcpServer closed;
    closed.listen(QHostAddress::LocalHost);
    return QStringLiteral("http://127.0.0.1:%1").arg(closed.serverPort());
}

// What is kept in the store, as the next start reads it.
QStringList storedTokens(MemorySecretStore& secrets)
{
    const auto stored = secrets.value(PendingLogouts::storeKey);
    if (!stored)
        return {};
    return QJsonDocument::fromJson(stored->toUtf8()).toVariant().toStringList();
}
} // namespace

class TestPendingLogouts : public QObject {
    Q_OBJECT
private slots:
    // Any answer of the server ends the keeping, whatever its status; no HTTP answer keeps it.
    void whatTheServerAnswersIsForgottenTheRestKept_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<int>("outcome");
        QTest::newRow("accepted") << "200" << int(Outcome::accepted);
        QTest::newRow("session unknown (401)") << "401" << int(Outcome::refused);
        QTest::newRow("server error (503)") << "503" << int(Outcome::refused);
        QTest::newRow("connection refused") << "refused" << int(Outcome::unanswered);
        QTest::newRow("connection cut") << "cut" << int(Outcome::unanswered);
        QTest::newRow("time-out") << "slow" << int(Outcome::unanswered);
    }

    void whatTheServerAnswersIsForgottenTheRestKept()
    {
        QFETCH(QString, server);
        QFETCH(int, outcome);
        TestHttpServer http;
        CuttingServer cutting(1000);
        QString origin = http.baseUrl();
        if (server == QLatin1String("refused"))
            origin = closedOrigin();
        else if (server == QLatin1String("cut"))
            origin = cutting.baseUrl();
        bool status = false;
        const int code = server.toInt(&status);
        auto reply = TestHttpServer::json(R"({"requestId":"r","data":true})", status ? code : 200);
        if (server == QLatin1String("slow"))
            reply.delayMs = 3000;
        http.setReply(LOGOUT_PATH, reply);

        TestSession store;
        Logger biz(Logger::LogType::biz, store.dir.path());
        NetworkClient api(origin, store.session);
        api.setRequestTimeout(500);
        UserClient users(api);
        PendingLogouts logouts(users, store.secrets, biz);
        logouts.setPauses({});
        const LogMark log(biz);

        QCOMPARE(int(TaskRunner::run(logouts.end(TOKEN))), outcome);
        const bool kept = outcome == int(Outcome::unanswered);
        QCOMPARE(logouts.kept(), kept ? QStringList { TOKEN } : QStringList());
        QTRY_COMPARE_WITH_TIMEOUT(
            storedTokens(store.secrets), kept ? QStringList { TOKEN } : QStringList(), 30'000);
        if (status) {
            const auto sent = http.requests(LOGOUT_PATH);
            QCOMPARE(sent.size(), 1);
            QCOMPARE(sent[0].header(QStringLiteral("Cookie")), std::optional<QString>("sessionid=" + TOKEN));
        }
        // The token is never written to the log.
        for (const QString& line : log.since())
            QVERIFY2(!line.contains(TOKEN), qPrintable(line));
        QCOMPARE(log.since().first(),
            outcome == int(Outcome::accepted) ? QStringLiteral("INFO USER logout success~")
                                              : QStringLiteral("ERROR USER logout fail!"));
    }

    // Unanswered, it goes again after each pause until the server answers.
    void anUnansweredLogoutIsSentAgainAfterEachPause()
    {
        // The network layer itself sends a request again once when its connection is cut before any
        // answer: four cuts leave at least the first send unanswered.
        CuttingServer server(4);
        TestSession store;
        Logger biz(Logger::LogType::biz, store.dir.path());
        const LogMark log(biz);
        NetworkClient api(server.baseUrl(), store.session);
        UserClient users(api);
        PendingLogouts logouts(users, store.secrets, biz);
        logouts.setPauses({ 10, 20, 40 });
        QSignalSpy heard(&logouts, &PendingLogouts::heard);

        QCOMPARE(TaskRunner::run(logouts.end(TOKEN)), Outcome::unanswered);
        QTRY_COMPARE_WITH_TIMEOUT(heard.size(), 1, 30'000);
        QCOMPARE(heard.at(0).at(0).toString(), TOKEN);
        QVERIFY(server.connections() >= 5);
        QVERIFY(log.since().contains(QStringLiteral("INFO USER logout sent again in 0.01 s")));
        QCOMPARE(log.since().last(), QStringLiteral("INFO USER logout success~"));
        QVERIFY(logouts.kept().isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(storedTokens(store.secrets).isEmpty(), 30'000);
    }

    // A logout cut off stays kept across the quit; the next start sends it, the server ends that
    // session, and the one signed in meanwhile is left as it is.
    void anUnheardLogoutIsHeardAtTheNextStart()
    {
        StandinServer standin;
        TestSession store;
        Logger biz(Logger::LogType::biz, store.dir.path());
        standin.signIn(store.session);
        const QString ended = *store.session.getUserConfig().sessionToken();
        {
            NetworkClient offline(closedOrigin(), store.session);
            UserClient users(offline);
            PendingLogouts logouts(users, store.secrets, biz);
            logouts.setPauses({ 1 });
            const LogMark log(biz);
            store.session.logout();
            QCOMPARE(TaskRunner::run(logouts.end(ended)), Outcome::unanswered);
            QTRY_VERIFY_WITH_TIMEOUT(log.since().contains(QStringLiteral(
                                         "ERROR USER logout not heard, it is sent again at the next start")),
                30'000);
            QCOMPARE(storedTokens(store.secrets), QStringList { ended });
        }
        NetworkClient api(standin.baseUrl(), store.session);
        UserClient users(api);
        // Still alive on the server, and someone signs in meanwhile.
        {
            TestSession probe;
            probe.session.saveSession(
                ended, QStringLiteral("U"), QStringLiteral("n"), StandinServer::TEST_MOBILE);
            NetworkClient probeApi(standin.baseUrl(), probe.session);
            QVERIFY(TaskRunner::run(UserClient(probeApi).checkLogin()));
        }
        standin.signIn(store.session, QStringLiteral("13900139000"));
        const QString current = *store.session.getUserConfig().sessionToken();

        PendingLogouts nextStart(users, store.secrets, biz);
        TaskRunner::run(nextStart.resume());
        QTRY_VERIFY_WITH_TIMEOUT(storedTokens(store.secrets).isEmpty(), 30'000);
        QVERIFY(nextStart.kept().isEmpty());

        TestSession probe;
        probe.session.saveSession(
            ended, QStringLiteral("U"), QStringLiteral("n"), StandinServer::TEST_MOBILE);
        NetworkClient probeApi(standin.baseUrl(), probe.session);
        QVERIFY(!TaskRunner::run(UserClient(probeApi).checkLogin()));
        QVERIFY(store.session.isLoggedIn());
        QCOMPARE(store.session.getUserConfig().sessionToken(), std::optional<QString>(current));
        QVERIFY(TaskRunner::run(users.checkLogin()));
    }
};

QTEST_GUILESS_MAIN(TestPendingLogouts)
#include "TestPendingLogouts.moc"
