// Without a secret service. A process of its own: the D-Bus library keeps a session-bus connection
// that failed for a while after the failure, and a later connection in the same process would
// meet that failure again instead of the real bus (TestKeychainSecretStore has the real one).
#include "client/KeychainSecretStore.h"
#include "support/TaskRunner.h"
#include "support/TestLogs.h"

#include <QFile>
#include <QStandardPaths>
#include <QTest>
#include <QUuid>

class TestKeychainSecretStoreOffline : public QObject {
    Q_OBJECT

    const QString m_service = QStringLiteral("ZeloXTest");
    std::unique_ptr<TestLogs> m_logs;

private slots:
    void initTestCase()
    {
        // A bus that is not there, set before anything reaches D-Bus.
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/zelox-bus");
        m_logs = std::make_unique<TestLogs>();
    }

    void keepsSecretsInMemoryWithoutASecretService()
    {
        const QString key = QUuid::createUuid().toString();
        std::optional<QString> readBack;
        bool reachable = true;
        {
            KeychainSecretStore store(m_logs->client, m_service);
            TaskRunner::run(store.write(key, QStringLiteral("VALUE-Q7")));
            readBack = TaskRunner::run(store.read(key));
            reachable = store.isServiceReachable();
            TaskRunner::run(store.remove(key));
            QCOMPARE(TaskRunner::run(store.read(key)), std::nullopt);
        }

        QCOMPARE(readBack, QStringLiteral("VALUE-Q7"));
        QVERIFY(!reachable);
        QFile file(m_logs->client.filePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray log = file.readAll();
        QVERIFY2(log.contains("[CLIENT-KEYCHAIN] secret service unavailable"), log.constData());
        QCOMPARE(log.count("secret service unavailable"), 1);
        QVERIFY(!log.contains("VALUE-Q7"));
    }
};

QTEST_GUILESS_MAIN(TestKeychainSecretStoreOffline)
#include "TestKeychainSecretStoreOffline.moc"
