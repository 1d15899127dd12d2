// A sign-out the server always hears: the ended session's logout is kept in the secret store until
// the server answers it, sent again after pauses and at the next start, and forgotten once heard.
#include "client/MemorySecretStore.h"
#include "client/NetworkClient.h"
#include "client/SecretStore.h"
#include "client/zelo/PendingLogouts.h"
#include "client/zelo/UserClient.h"
#include "library/Logger.h"
#include "support/LogMark.h"
#include "support/StandinServer.h"
#include "support/TaskRunner.h"
#include "support/TestHttpServer.h"
#include "support/TestSession.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <qcoro/qcorotimer.h>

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

// A secret store over `inner` whose reads are answered only once released (or fail while told to),
// and that records each list written (an empty text for a removal).
class HeldReadStore : public SecretStore {
public:
    explicit HeldReadStore(MemorySecretStore& inner)
        : m_inner(inner)
    {
        m_gate.setSingleShot(true);
    }
    void hold() { m_gate.start(std::chrono::hours(1)); }
    void release() { m_gate.start(0); }
    // Reads fail with this reason from now on; none: they answer again.
    void failReads(std::optional<QString> reason) { m_failure = std::move(reason); }
    const QStringList& writes() const { return m_writes; }

    // Yields what was stored when the read was asked for.
    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        if (m_failure)
            throw ReadError(*m_failure);
        std::optional<QString> value = m_inner.value(key);
        if (m_gate.isActive())
            co_await qCoro(m_gate).waitForTimeout();
        co_return value;
    }
    QCoro::Task<> write(QString key, QString value) override
    {
        m_writes.append(value);
        m_inner.setValue(key, value);
        co_return;
    }
    QCoro::Task<> remove(QString key) override
    {
        m_writes.append(QString());
        m_inner.removeValue(key);
        co_return;
    }

private:
    MemorySecretStore& m_inner;
    QTimer m_gate;
    QStringList m_writes;
    std::optional<QString> m_failure;
};

QStringList logoutCookies(const TestHttpServer& http)
{
    QStringList cookies;
    for (const auto& request : http.requests(LOGOUT_PATH))
        cookies.append(request.header(QStringLiteral("Cookie")).value_or(QString()));
    return cookies;
}

QStringList tokensIn(const QString& list)
{
    return QJsonDocument::fromJson(list.toUtf8()).toVariant().toStringList();
}

// What is kept in the store, as the next start reads it.
QStringList storedTokens(MemorySecretStore& secrets)
{
    const auto stored = secrets.value(PendingLogouts::storeKey);
    if (!stored)
        return {};
    return tokensIn(*stored);
}
} // namespace

class TestPendingLogouts : public QObject {
    Q_OBJECT
private slots:
    // An answer of the API server ends the keeping, whatever its status; no HTTP answer, or one
    // that says the request was not handled (a failing gateway or server, too many requests),
    // keeps it.
    void whatTheServerAnswersIsForgottenTheRestKept_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<int>("outcome");
        QTest::newRow("accepted") << "200" << int(Outcome::accepted);
        QTest::newRow("session unknown (401)") << "401" << int(Outcome::refused);
        QTest::newRow("forbidden (403)") << "403" << int(Outcome::refused);
        QTest::newRow("bad gateway (502)") << "502" << int(Outcome::unheard);
        QTest::newRow("service unavailable (503)") << "503" << int(Outcome::unheard);
        QTest::newRow("gateway time-out (504)") << "504" << int(Outcome::unheard);
        QTest::newRow("too many requests (429)") << "429" << int(Outcome::unheard);
        QTest::newRow("connection refused") << "refused" << int(Outcome::unheard);
        QTest::newRow("connection cut") << "cut" << int(Outcome::unheard);
        QTest::newRow("time-out") << "slow" << int(Outcome::unheard);
        QTest::newRow("refused before sending (an origin the app does not send to)")
            << "unsent" << int(Outcome::unheard);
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
        else if (server == QLatin1String("unsent"))
            origin = QStringLiteral("http://192.0.2.1"); // plain http beyond this machine
        bool status = false;
        const int code = server.toInt(&status);
        auto reply = TestHttpServer::json(R"({"requestId":"r","data":true})", status ? code : 200);
        if (server == QLatin1String("slow"))
            reply.delayMs = 3000;
        http.setReply(LOGOUT_PATH, reply);

        TestSession store;
        Logger biz(Logger::LogType::biz, store.dir.path());
        NetworkClient api(origin, store.session);
        // Only the row about a time-out has a short one: a loaded machine may take longer than that
        // to answer any of the others.
        if (server == QLatin1String("slow"))
            api.setRequestTimeout(500);
        UserClient users(api);
        PendingLogouts logouts(users, store.secrets, biz);
        logouts.setPauses({});
        const LogMark log(biz);

        QCOMPARE(int(TaskRunner::run(logouts.end(TOKEN))), outcome);
        const bool kept = outcome == int(Outcome::unheard);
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

        QCOMPARE(TaskRunner::run(logouts.end(TOKEN)), Outcome::unheard);
        QTRY_COMPARE_WITH_TIMEOUT(heard.size(), 1, 30'000);
        QCOMPARE(heard.at(0).at(0).toString(), TOKEN);
        QVERIFY(server.connections() >= 5);
        QVERIFY(log.since().contains(QStringLiteral("INFO USER logout sent again in 0.01 s")));
        QCOMPARE(log.since().last(), QStringLiteral("INFO USER logout success~"));
        QVERIFY(logouts.kept().isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(storedTokens(store.secrets).isEmpty(), 30'000);
    }

    // At the next start the kept list is merged with this run's sign-outs and stored as merged,
    // also when one is made while the list is still being read; a kept session that is the one
    // signed in now is forgotten and never sent.
    void theStartSendsTheKeptLogoutsAgain_data()
    {
        QTest::addColumn<QStringList>("keptBefore");
        QTest::addColumn<bool>("signOutWhileReading");
        QTest::addColumn<QString>("signedInNow");
        QTest::addColumn<int>("status");
        QTest::addColumn<QStringList>("sent");
        QTest::addColumn<QStringList>("keptAfter");
        const QString earlier = QStringLiteral("EARLIER");
        const QString now = QStringLiteral("NOW");
        const QString current = QStringLiteral("CURRENT");
        QTest::newRow("heard") << QStringList { earlier } << false << QString() << 200
                               << QStringList { earlier } << QStringList();
        QTest::newRow("a sign-out while the list is read (slow read)")
            << QStringList { earlier } << true << QString() << 503 << QStringList { earlier, now }
            << QStringList { earlier, now };
        QTest::newRow("the session signed in now") << QStringList { earlier, current } << false << current
                                                   << 200 << QStringList { earlier } << QStringList();
    }

    void theStartSendsTheKeptLogoutsAgain()
    {
        QFETCH(QStringList, keptBefore);
        QFETCH(bool, signOutWhileReading);
        QFETCH(QString, signedInNow);
        QFETCH(int, status);
        QFETCH(QStringList, sent);
        QFETCH(QStringList, keptAfter);
        TestHttpServer http;
        http.setReply(LOGOUT_PATH, TestHttpServer::json(R"({"requestId":"r","data":true})", status));
        TestSession store;
        store.secrets.setValue(PendingLogouts::storeKey,
            QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(keptBefore)).toJson()));
        if (!signedInNow.isEmpty()) {
            store.session.saveSession(
                signedInNow, QStringLiteral("U"), QStringLiteral("n"), StandinServer::TEST_MOBILE);
        }
        HeldReadStore secrets(store.secrets);
        Logger biz(Logger::LogType::biz, store.dir.path());
        NetworkClient api(http.baseUrl(), store.session);
        UserClient users(api);
        PendingLogouts logouts(users, secrets, biz);
        logouts.setPauses({});

        secrets.hold();
        QCoro::Task<> resumed = logouts.resume();
        if (signOutWhileReading)
            TaskRunner::run(logouts.end(QStringLiteral("NOW")));
        secrets.release();
        TaskRunner::run(std::move(resumed));

        QStringList cookies = logoutCookies(http);
        QStringList expectedCookies;
        for (const QString& token : std::as_const(sent))
            expectedCookies.append(QStringLiteral("sessionid=") + token);
        cookies.sort();
        expectedCookies.sort();
        QCOMPARE(cookies, expectedCookies);
        QCOMPARE(logouts.kept(), keptAfter);
        QTRY_COMPARE_WITH_TIMEOUT(storedTokens(store.secrets), keptAfter, 30'000);
        // While unheard, the earlier run's tokens are in every list written.
        if (status != 200) {
            for (const QString& written : secrets.writes()) {
                for (const QString& token : std::as_const(keptBefore))
                    QVERIFY2(tokensIn(written).contains(token), qPrintable(written));
            }
        }
        QCOMPARE(store.session.getUserConfig().sessionToken(),
            signedInNow.isEmpty() ? std::optional<QString>() : std::optional<QString>(signedInNow));
    }

    // A kept list the store could not read is no empty list: nothing is written over it while this
    // run's ended session is sent and kept in memory; once a later try reads it, both lists are
    // stored (the earlier first) and both sent.
    void aListThatCouldNotBeReadIsNeverWrittenOver()
    {
        const QString earlier = QStringLiteral("EARLIER");
        const QString now = QStringLiteral("NOW");
        TestHttpServer http;
        http.setReply(LOGOUT_PATH, TestHttpServer::json(R"({"requestId":"r","data":true})", 503));
        TestSession store;
        store.secrets.setValue(PendingLogouts::storeKey, QStringLiteral(R"(["EARLIER"])"));
        HeldReadStore secrets(store.secrets);
        Logger biz(Logger::LogType::biz, store.dir.path());
        NetworkClient api(http.baseUrl(), store.session);
        UserClient users(api);
        PendingLogouts logouts(users, secrets, biz);
        logouts.setPauses({ 10, 10, 10, 10 });
        const LogMark log(biz);

        secrets.failReads(QStringLiteral("the keyring is locked"));
        TaskRunner::run(logouts.resume());
        QCOMPARE(TaskRunner::run(logouts.end(now)), Outcome::unheard);
        QCOMPARE(secrets.writes(), QStringList());
        QCOMPARE(logouts.kept(), QStringList { now });
        QVERIFY(logoutCookies(http).contains(QStringLiteral("sessionid=NOW")));
        QVERIFY(!logoutCookies(http).contains(QStringLiteral("sessionid=EARLIER")));
        QVERIFY(log.since().contains(QStringLiteral("ERROR USER ended sessions not read, this run's are kept "
                                                    "in memory until the secret store answers: the keyring "
                                                    "is locked")));

        secrets.failReads(std::nullopt);
        QTRY_COMPARE_WITH_TIMEOUT(storedTokens(store.secrets), (QStringList { earlier, now }), 30'000);
        QCOMPARE(logouts.kept(), (QStringList { earlier, now }));
        QTRY_VERIFY_WITH_TIMEOUT(logoutCookies(http).contains(QStringLiteral("sessionid=EARLIER")), 30'000);
        for (const QString& written : secrets.writes())
            QCOMPARE(tokensIn(written), (QStringList { earlier, now }));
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
            QCOMPARE(TaskRunner::run(logouts.end(ended)), Outcome::unheard);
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
