/*
 * Runs a NetworkClient with a fresh session against a local test server. It checks that a reply
 * carrying only data yields that value. It also checks that a reply with a "code" field of "0"
 * makes the request throw APIError, even though its data is true.
 */
#include "client/MemorySecretStore.h"
#include "client/NetworkClient.h"
#include "client/SessionManager.h"
#include "client/EmptyBody.h"
#include "support/TaskRunner.h"
#include "support/TestHttpServer.h"

#include <QSettings>
#include <QTest>

class TestNetworkClientSmoke : public QObject {
    Q_OBJECT
private slots:
    void yieldsDataAndThrowsBusinessError()
    {
        TestHttpServer server;
        // The checkLogin reply has no "code" field, and the logout reply below differs by adding
        // "code":"0", which the second request expects to surface as APIError.
        server.setReply("/api/v0/users/checkLogin", TestHttpServer::json(R"({"requestId":"r1","data":true})"));
        server.setReply("/api/v0/users/logout", TestHttpServer::json(R"({"requestId":"r2","code":"0","data":true})"));
        QSettings settings(QDir::temp().filePath("smoke.ini"), QSettings::IniFormat);
        MemorySecretStore secrets;
        SessionManager session(settings, secrets);
        NetworkClient client(server.baseUrl(), &session);
        // The paths lack the "/api/v0" prefix the server answers on, so the test expects the
        // client to prepend it.
        QVERIFY(TaskRunner::run(client.request<bool>(QStringLiteral("/users/checkLogin"), EmptyBody {})));
        QVERIFY_THROWS_EXCEPTION(APIError, TaskRunner::run(client.request<bool>(QStringLiteral("/users/logout"), EmptyBody {})));
        // Both requests must have reached the server, so the throw comes from reading the reply,
        // not from refusing to send.
        QCOMPARE(server.requests().size(), 2);
    }
};

QTEST_GUILESS_MAIN(TestNetworkClientSmoke)
#include "TestNetworkClientSmoke.moc"
