// The clients: one transport under every client, and nothing sent or logged by creating them.
#include "client/ServiceRegister.h"
#include "support/TestHttpServer.h"
#include "support/TestSession.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTest>

class TestServiceRegister : public QObject {
    Q_OBJECT
private slots:
    void createsEveryClientOnceOverOneTransportQuietly()
    {
        TestHttpServer server;
        TestSession store;
        ServiceRegister registry(store.session, store.logs.biz, server.baseUrl());
        NetworkClient* transport = &registry.networkClient();
        QCOMPARE(transport->baseURL(), server.baseUrl());
        // The comparisons are by address, so each client must hold the very transport the register
        // owns, not an equal copy.
        QCOMPARE(&registry.ossClient().networkClient(), transport);
        QCOMPARE(&registry.userClient().networkClient(), transport);
        QCOMPARE(&registry.projectClient().networkClient(), transport);
        QCOMPARE(&registry.narvoClient().networkClient(), transport);
        // Building the register alone must not set up the OSS client's inner client.
        QVERIFY(!registry.ossClient().hasClient());

        // Delivers queued events first, so a request or log write deferred through the event loop
        // would show up before the checks below.
        QCoreApplication::processEvents();
        QVERIFY(server.requests().isEmpty());
        // Both log files must still be empty, proving that creating the clients wrote nothing to
        // either log.
        QCOMPARE(QFileInfo(store.logs.client.filePath()).size(), 0);
        QCOMPARE(QFileInfo(store.logs.biz.filePath()).size(), 0);
    }
};

QTEST_GUILESS_MAIN(TestServiceRegister)
#include "TestServiceRegister.moc"
