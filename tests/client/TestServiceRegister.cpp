// The clients: one transport under every client, and nothing sent or logged by creating them.
#include "client/ServiceRegister.h"
#include "library/Logger.h"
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
        const QString logs = QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
                                 .filePath(QStringLiteral("Logs"));

        Logger biz(Logger::LogType::biz, store.dir.path());
        ServiceRegister registry(store.session, biz, server.baseUrl());
        NetworkClient* transport = &registry.networkClient();
        QCOMPARE(transport->baseURL(), server.baseUrl());
        QCOMPARE(&registry.ossClient().networkClient(), transport);
        QCOMPARE(&registry.userClient().networkClient(), transport);
        QCOMPARE(&registry.projectClient().networkClient(), transport);
        QCOMPARE(&registry.narvoClient().networkClient(), transport);
        QVERIFY(!registry.ossClient().hasClient());

        QCoreApplication::processEvents();
        QVERIFY(server.requests().isEmpty());
        QVERIFY(!QFileInfo::exists(QDir(logs).filePath(QStringLiteral("client.log"))));
        QVERIFY(!QFileInfo::exists(QDir(logs).filePath(QStringLiteral("biz.log"))));
    }
};

QTEST_GUILESS_MAIN(TestServiceRegister)
#include "TestServiceRegister.moc"
