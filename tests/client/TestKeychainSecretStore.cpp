// needs: secret-service (runs inside a private D-Bus session with an unlocked gnome-keyring)
#include "client/KeychainSecretStore.h"
#include "support/TaskRunner.h"
#include "support/TestLogs.h"

#include <QFile>
#include <QStandardPaths>
#include <QTest>
#include <QUuid>

namespace {
QByteArray clientLog()
{
    QFile file(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)
        + QStringLiteral("/Logs/client.log"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
} // namespace

class TestKeychainSecretStore : public QObject {
    Q_OBJECT

    const QString m_service = QStringLiteral("ZeloXTest");
    TestLogs m_logs;

private slots:
    // First, before anything has reached the real secret service of this test's D-Bus session.
    void keepsSecretsInMemoryWithoutASecretService()
    {
        const QByteArray bus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/zelox-bus");
        const QString key = QUuid::createUuid().toString();
        std::optional<QString> readBack;
        bool reachable = true;
        {
            KeychainSecretStore store(m_logs.client, m_service);
            TaskRunner::run(store.write(key, QStringLiteral("VALUE-Q7")));
            readBack = TaskRunner::run(store.read(key));
            reachable = store.isServiceReachable();
            TaskRunner::run(store.remove(key));
            QCOMPARE(TaskRunner::run(store.read(key)), std::nullopt);
        }
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus);

        QCOMPARE(readBack, QStringLiteral("VALUE-Q7"));
        QVERIFY(!reachable);
        const QByteArray log = clientLog();
        QVERIFY2(log.contains("[CLIENT-KEYCHAIN] secret service unavailable"), log.constData());
        QCOMPARE(log.count("secret service unavailable"), 1);
        QVERIFY(!log.contains("VALUE-Q7"));
    }

    void storesReadsAndRemovesInTheSecretService()
    {
        const QString key = QUuid::createUuid().toString();
        {
            KeychainSecretStore store(m_logs.client, m_service);
            QCOMPARE(TaskRunner::run(store.read(key)), std::nullopt);
            TaskRunner::run(store.write(key, QStringLiteral("s3cr3t ✓")));
            QVERIFY(store.isServiceReachable());
        }
        {
            KeychainSecretStore fresh(m_logs.client, m_service);
            QCOMPARE(TaskRunner::run(fresh.read(key)), QStringLiteral("s3cr3t ✓"));
            TaskRunner::run(fresh.write(key, QStringLiteral("second")));
            QCOMPARE(TaskRunner::run(fresh.read(key)), QStringLiteral("second"));
            TaskRunner::run(fresh.remove(key));
            TaskRunner::run(fresh.remove(key)); // removing what is gone is no failure
            QVERIFY(fresh.isServiceReachable());
        }
        KeychainSecretStore later(m_logs.client, m_service);
        QCOMPARE(TaskRunner::run(later.read(key)), std::nullopt);
        QVERIFY(later.isServiceReachable());
    }
};

QTEST_GUILESS_MAIN(TestKeychainSecretStore)
#include "TestKeychainSecretStore.moc"
