// The registry: one transport under every client, the same instances on every read, and nothing
// sent or logged by creating it.
#include "client/ServiceRegister.h"
#include "support/TestHttpServer.h"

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
        qputenv("ZELOX_API_BASE_URL", server.baseUrl().toUtf8());
        const QString logs = QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
                                 .filePath(QStringLiteral("Logs"));

        ServiceRegister& registry = ServiceRegister::shared();
        QCOMPARE(&ServiceRegister::shared(), &registry);
        NetworkClient* transport = &registry.networkClient();
        QCOMPARE(transport->baseURL(), server.baseUrl());
        QCOMPARE(&registry.ossClient().networkClient(), transport);
        QCOMPARE(&registry.userClient().networkClient(), transport);
        QCOMPARE(&registry.projectClient().networkClient(), transport);
        QCOMPARE(&registry.narvoClient().networkClient(), transport);
        QCOMPARE(&ServiceRegister::shared().ossClient(), &registry.ossClient());
        QVERIFY(!registry.ossClient().hasClient());

        QCoreApplication::processEvents();
        QVERIFY(server.requests().isEmpty());
        QVERIFY(!QFileInfo::exists(QDir(logs).filePath(QStringLiteral("client.log"))));
        QVERIFY(!QFileInfo::exists(QDir(logs).filePath(QStringLiteral("biz.log"))));
    }
};

QTEST_GUILESS_MAIN(TestServiceRegister)
#include "TestServiceRegister.moc"
