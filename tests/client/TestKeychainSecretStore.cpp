// needs: secret-service (runs inside a private D-Bus session with an unlocked gnome-keyring). The
// store without one is TestKeychainSecretStoreOffline, in a process of its own: a failed session-bus
// connection lingers in the D-Bus library and would stand in for this test's real bus.
#include "client/KeychainSecretStore.h"
#include "support/TaskRunner.h"
#include "support/TestLogs.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QTest>
#include <QUuid>

class TestKeychainSecretStore : public QObject {
    Q_OBJECT

    const QString m_service = QStringLiteral("ZeloXTest");
    TestLogs m_logs;

private slots:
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

    // A store that goes away while a read waits on the service (a quit at the start) is left
    // untouched by it, and the read ends without an answer.
    void aReadOutlivingItsStoreEndsUnread()
    {
        auto store = std::make_unique<KeychainSecretStore>(m_logs.client, m_service);
        QCoro::Task<std::optional<QString>> reading = store->read(QUuid::createUuid().toString());
        store.reset();
        QVERIFY_THROWS_EXCEPTION(SecretStore::ReadError, TaskRunner::run(std::move(reading)));
    }

    // A locked keyring whose unlock prompt does not come (none can be shown here, as when the user
    // dismisses it) reads as an error, not as "nothing stored"; a key never stored is still absent.
    // Last: the keyring stays locked.
    void aLockedKeyringIsAnErrorNotAnEmptyStore()
    {
        const QString key = QUuid::createUuid().toString();
        KeychainSecretStore store(m_logs.client, m_service);
        TaskRunner::run(store.write(key, QStringLiteral("kept")));
        QDBusMessage lock = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.secrets"),
            QStringLiteral("/org/freedesktop/secrets"), QStringLiteral("org.freedesktop.Secret.Service"),
            QStringLiteral("Lock"));
        lock << QVariant::fromValue(QList<QDBusObjectPath> {
            QDBusObjectPath(QStringLiteral("/org/freedesktop/secrets/collection/login")) });
        const QDBusMessage locked = QDBusConnection::sessionBus().call(lock);
        QCOMPARE(locked.type(), QDBusMessage::ReplyMessage);

        KeychainSecretStore fresh(m_logs.client, m_service);
        QCOMPARE(TaskRunner::run(fresh.read(QUuid::createUuid().toString())), std::nullopt);
        QVERIFY_THROWS_EXCEPTION(SecretStore::ReadError, TaskRunner::run(fresh.read(key)));
    }
};

QTEST_GUILESS_MAIN(TestKeychainSecretStore)
#include "TestKeychainSecretStore.moc"
