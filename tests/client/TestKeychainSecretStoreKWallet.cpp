// The store on a KDE desktop, whose keychain is KWallet, with no Secret Service on the bus: a private
// D-Bus session of the test's own, with nothing to start on it, and a stand-in KWallet daemon that
// answers as told. A process of its own: QtKeychain picks its backend once a process, by the desktop.
#include "client/KeychainSecretStore.h"
#include "support/TaskRunner.h"
#include "support/TestLogs.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QFile>
#include <QMutex>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <atomic>

namespace {
const QString WALLET_SERVICE = QStringLiteral("org.kde.kwalletd5");
const QString WALLET_PATH = QStringLiteral("/modules/kwalletd5");
} // namespace

// KWallet's daemon as QtKeychain talks to it: it opens the wallet (where the real one asks the person
// for the wallet's password), tells an entry's type and gives a password. How it answers the opening
// is set by the test; it counts the openings.
class StandinWallet : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.KWallet")
public:
    enum class Opening { granted, denied, failing };

    std::atomic<Opening> opening { Opening::granted };
    std::atomic<int> openings { 0 };
    // The password stored under every key, or none.
    void setStored(std::optional<QString> value)
    {
        QMutexLocker lock(&m_mutex);
        m_stored = std::move(value);
    }

public slots:
    QString networkWallet() { return QStringLiteral("kdewallet"); }
    int open(const QString&, qlonglong, const QString&)
    {
        ++openings;
        switch (opening.load()) {
        case Opening::granted:
            return 7;
        case Opening::denied:
            return -1;
        case Opening::failing:
            sendErrorReply(QStringLiteral("org.kde.KWallet.Error"), QStringLiteral("the wallet is damaged"));
            return 0;
        }
        return 0;
    }
    int entryType(int, const QString&, const QString&, const QString&)
    {
        QMutexLocker lock(&m_mutex);
        return m_stored ? 1 : 0; // a password, or none
    }
    QString readPassword(int, const QString&, const QString&, const QString&)
    {
        QMutexLocker lock(&m_mutex);
        return m_stored.value_or(QString());
    }
    int writePassword(int, const QString&, const QString&, const QString& value, const QString&)
    {
        setStored(value);
        return 0;
    }
    int removeEntry(int, const QString&, const QString&, const QString&)
    {
        setStored(std::nullopt);
        return 0;
    }

private:
    QMutex m_mutex;
    std::optional<QString> m_stored;
};

class TestKeychainSecretStoreKWallet : public QObject {
    Q_OBJECT

    const QString m_service = QStringLiteral("ZeloXTest");
    QTemporaryDir m_busDir;
    QProcess m_bus;
    QThread m_walletThread;
    StandinWallet* m_wallet = nullptr;
    std::unique_ptr<TestLogs> m_logs;

private slots:
    void initTestCase()
    {
        // A bus with nothing to start on it: no Secret Service, now or on demand.
        const QString config = m_busDir.filePath(QStringLiteral("bus.conf"));
        QFile file(config);
        QVERIFY(file.open(QIODevice::WriteOnly));
        const QByteArray text
            = "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
              "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
              "<busconfig><type>session</type><listen>unix:dir="
            + m_busDir.path().toUtf8()
            + "</listen><auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\"/>"
              "<allow receive_sender=\"*\"/><allow own=\"*\"/></policy></busconfig>\n";
        QCOMPARE(file.write(text), text.size());
        file.close();
        m_bus.start(QStringLiteral("dbus-daemon"),
            { QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                QStringLiteral("--print-address=1") });
        QVERIFY(m_bus.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(m_bus.canReadLine(), 30'000);
        const QByteArray address = m_bus.readLine().trimmed();
        // Before anything reaches D-Bus: the store and QtKeychain meet this bus only.
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);
        qputenv("XDG_CURRENT_DESKTOP", "KDE");
        qputenv("KDE_SESSION_VERSION", "5");
        m_logs = std::make_unique<TestLogs>();

        // The wallet answers from a thread and a connection of its own: QtKeychain asks it whether it
        // is there with a call that blocks the main thread.
        m_wallet = new StandinWallet;
        m_wallet->moveToThread(&m_walletThread);
        connect(&m_walletThread, &QThread::finished, m_wallet, &QObject::deleteLater);
        m_walletThread.start();
        QDBusConnection walletBus
            = QDBusConnection::connectToBus(QString::fromUtf8(address), QStringLiteral("wallet"));
        QVERIFY(walletBus.isConnected());
        QVERIFY(walletBus.registerObject(WALLET_PATH, m_wallet, QDBusConnection::ExportAllSlots));
        QVERIFY(walletBus.registerService(WALLET_SERVICE));
    }

    void cleanupTestCase()
    {
        QDBusConnection::disconnectFromBus(QStringLiteral("wallet"));
        m_walletThread.quit();
        m_walletThread.wait();
        m_bus.kill();
        m_bus.waitForFinished();
    }

    // Only an entry the wallet does not hold is "nothing stored": a wallet that the person refuses
    // to open, or that fails, leaves the secret unread, with no Secret Service anywhere.
    void whatTheWalletAnswersIsReadOrAnError_data()
    {
        QTest::addColumn<int>("opening");
        QTest::addColumn<std::optional<QString>>("stored");
        QTest::addColumn<bool>("readError");
        QTest::newRow("stored") << int(StandinWallet::Opening::granted) << std::optional<QString>("kept")
                                << false;
        QTest::newRow("not stored") << int(StandinWallet::Opening::granted) << std::optional<QString>()
                                    << false;
        QTest::newRow("access denied")
            << int(StandinWallet::Opening::denied) << std::optional<QString>("kept") << true;
        QTest::newRow("an error of the wallet")
            << int(StandinWallet::Opening::failing) << std::optional<QString>("kept") << true;
    }

    void whatTheWalletAnswersIsReadOrAnError()
    {
        QFETCH(int, opening);
        QFETCH(std::optional<QString>, stored);
        QFETCH(bool, readError);
        m_wallet->opening = StandinWallet::Opening(opening);
        m_wallet->setStored(stored);
        m_wallet->openings = 0;

        KeychainSecretStore store(m_logs->client, m_service);
        if (readError) {
            QVERIFY_THROWS_EXCEPTION(
                SecretStore::ReadError, TaskRunner::run(store.read(QStringLiteral("key"))));
        } else {
            QCOMPARE(TaskRunner::run(store.read(QStringLiteral("key"))), stored);
            QVERIFY(store.isServiceReachable());
        }
        QCOMPARE(m_wallet->openings.load(), 1);
    }
};

QTEST_GUILESS_MAIN(TestKeychainSecretStoreKWallet)
#include "TestKeychainSecretStoreKWallet.moc"
