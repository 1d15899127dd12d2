// The store on a KDE desktop, whose keychain is KWallet: a private D-Bus session of the test's own with
// a stand-in KWallet daemon that answers as told, and a Secret Service beside it that is either a
// stand-in whose search answers as told or one that the bus could start but nobody runs (as a GNOME
// keyring installed on a KDE desktop). A process of its own: QtKeychain picks its backend once a
// process, by the desktop.
#include "client/KeychainSecretStore.h"
#include "support/TaskRunner.h"
#include "support/TestLogs.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <atomic>

namespace {
const QString WALLET_SERVICE = QStringLiteral("org.kde.kwalletd5");
const QString WALLET_PATH = QStringLiteral("/modules/kwalletd5");
const QString SECRETS_SERVICE = QStringLiteral("org.freedesktop.secrets");
// How long the bus waits for a service's answer before it answers "no reply" itself: short, so that
// a search nobody answers ends soon, and long enough for the stand-ins on a busy machine.
const QByteArray REPLY_TIMEOUT_MS = "2000";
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

// The Secret Service as the store meets it after the wallet found nothing: its search tells the entries
// it holds locked, fails, or never answers, as the test says. It counts the searches.
class StandinSecrets : public QDBusVirtualObject {
public:
    // `absent`: the name is not taken, only startable.
    enum class Search { absent, locked, unknownMethod, accessDenied, unanswered };

    std::atomic<Search> search { Search::absent };
    std::atomic<int> searches { 0 };

    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        ++searches;
        switch (search.load()) {
        case Search::absent:
        case Search::unanswered:
            break;
        case Search::locked: {
            const QList<QDBusObjectPath> unlocked;
            const QList<QDBusObjectPath> locked { QDBusObjectPath(
                QStringLiteral("/org/freedesktop/secrets/collection/login/1")) };
            connection.send(
                message.createReply({ QVariant::fromValue(unlocked), QVariant::fromValue(locked) }));
            break;
        }
        case Search::unknownMethod:
            connection.send(
                message.createErrorReply(QDBusError::UnknownMethod, QStringLiteral("no search here")));
            break;
        case Search::accessDenied:
            connection.send(
                message.createErrorReply(QDBusError::AccessDenied, QStringLiteral("not for you")));
            break;
        }
        return true;
    }
};

class TestKeychainSecretStoreKWallet : public QObject {
    Q_OBJECT

    const QString m_service = QStringLiteral("ZeloXTest");
    QTemporaryDir m_busDir;
    QProcess m_bus;
    QThread m_standinThread;
    StandinWallet* m_wallet = nullptr;
    StandinSecrets* m_secrets = nullptr;
    std::unique_ptr<TestLogs> m_logs;

private slots:
    void initTestCase()
    {
        // A bus that could start a Secret Service, whose start leaves a mark and ends without taking the
        // name.
        QVERIFY(QDir(m_busDir.path()).mkdir(QStringLiteral("services")));
        QFile service(m_busDir.filePath(QStringLiteral("services/secrets.service")));
        QVERIFY(service.open(QIODevice::WriteOnly));
        const QByteArray entry = "[D-BUS Service]\nName=" + SECRETS_SERVICE.toUtf8()
            + "\nExec=/usr/bin/touch " + startedMark().toUtf8() + "\n";
        QCOMPARE(service.write(entry), entry.size());
        service.close();
        const QString config = m_busDir.filePath(QStringLiteral("bus.conf"));
        QFile file(config);
        QVERIFY(file.open(QIODevice::WriteOnly));
        const QByteArray text
            = "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
              "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
              "<busconfig><type>session</type><listen>unix:dir="
            + m_busDir.path().toUtf8() + "</listen><servicedir>"
            + m_busDir.filePath(QStringLiteral("services")).toUtf8()
            + "</servicedir><auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\"/>"
              "<allow receive_sender=\"*\"/><allow own=\"*\"/></policy><limit name=\"reply_timeout\">"
            + REPLY_TIMEOUT_MS + "</limit></busconfig>\n";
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
        m_wallet->moveToThread(&m_standinThread);
        connect(&m_standinThread, &QThread::finished, m_wallet, &QObject::deleteLater);
        m_standinThread.start();
        QDBusConnection walletBus
            = QDBusConnection::connectToBus(QString::fromUtf8(address), QStringLiteral("wallet"));
        QVERIFY(walletBus.isConnected());
        QVERIFY(walletBus.registerObject(WALLET_PATH, m_wallet, QDBusConnection::ExportAllSlots));
        QVERIFY(walletBus.registerService(WALLET_SERVICE));

        // Its name is taken only by the cases that want it there.
        m_secrets = new StandinSecrets;
        m_secrets->moveToThread(&m_standinThread);
        connect(&m_standinThread, &QThread::finished, m_secrets, &QObject::deleteLater);
        QDBusConnection secretsBus
            = QDBusConnection::connectToBus(QString::fromUtf8(address), QStringLiteral("secrets"));
        QVERIFY(secretsBus.isConnected());
        QVERIFY(secretsBus.registerVirtualObject(QStringLiteral("/org/freedesktop/secrets"), m_secrets));
    }

    void cleanupTestCase()
    {
        QDBusConnection::disconnectFromBus(QStringLiteral("secrets"));
        QDBusConnection::disconnectFromBus(QStringLiteral("wallet"));
        m_standinThread.quit();
        m_standinThread.wait();
        m_bus.kill();
        m_bus.waitForFinished();
    }

    // Only an entry the wallet does not hold is "nothing stored", unless the Secret Service tells that it
    // holds it locked; a search that fails or goes unanswered cannot tell, and a Secret Service that is
    // not running cannot hold it, so is never started to ask. A wallet that the person refuses to open,
    // or that fails, leaves the secret unread. Only a refusal keeps the next read from asking the
    // wallet.
    void whatTheWalletAnswersIsReadOrAnError_data()
    {
        QTest::addColumn<int>("opening");
        QTest::addColumn<std::optional<QString>>("stored");
        QTest::addColumn<int>("search");
        QTest::addColumn<bool>("readError");
        QTest::addColumn<int>("openings"); // of the wallet, over two reads
        const int granted = int(StandinWallet::Opening::granted);
        const std::optional<QString> kept(QStringLiteral("kept"));
        const std::optional<QString> none;
        QTest::newRow("stored") << granted << kept << int(StandinSecrets::Search::absent) << false << 2;
        QTest::newRow("not stored, no secret service running")
            << granted << none << int(StandinSecrets::Search::absent) << false << 2;
        QTest::newRow("not stored, the search an unknown method")
            << granted << none << int(StandinSecrets::Search::unknownMethod) << false << 2;
        QTest::newRow("not stored, the search denied")
            << granted << none << int(StandinSecrets::Search::accessDenied) << false << 2;
        QTest::newRow("not stored, the search unanswered")
            << granted << none << int(StandinSecrets::Search::unanswered) << false << 2;
        QTest::newRow("not stored, held in a locked keyring")
            << granted << none << int(StandinSecrets::Search::locked) << true << 1;
        QTest::newRow("access denied") << int(StandinWallet::Opening::denied) << kept
                                       << int(StandinSecrets::Search::absent) << true << 1;
        QTest::newRow("an error of the wallet") << int(StandinWallet::Opening::failing) << kept
                                                << int(StandinSecrets::Search::absent) << true << 2;
    }

    void whatTheWalletAnswersIsReadOrAnError()
    {
        QFETCH(int, opening);
        QFETCH(std::optional<QString>, stored);
        QFETCH(int, search);
        QFETCH(bool, readError);
        QFETCH(int, openings);
        m_wallet->opening = StandinWallet::Opening(opening);
        m_wallet->setStored(stored);
        m_wallet->openings = 0;
        m_secrets->search = StandinSecrets::Search(search);
        m_secrets->searches = 0;
        QFile::remove(startedMark());
        QDBusConnection secretsBus(QStringLiteral("secrets"));
        const bool running = m_secrets->search != StandinSecrets::Search::absent;
        if (running)
            QVERIFY(secretsBus.registerService(SECRETS_SERVICE));
        const auto stop = qScopeGuard([&] {
            if (running)
                secretsBus.unregisterService(SECRETS_SERVICE);
        });

        KeychainSecretStore store(m_logs->client, m_service);
        for (int read = 0; read < 2; ++read) {
            std::optional<QString> value;
            bool unread = false;
            try {
                value = TaskRunner::run(store.read(QStringLiteral("key")));
            } catch (const SecretStore::ReadError&) {
                unread = true;
            }
            QVERIFY2(!QFile::exists(startedMark()), "the Secret Service was started");
            QCOMPARE(unread, readError);
            QCOMPARE(value, readError ? std::nullopt : stored);
        }
        QVERIFY(store.isServiceReachable());
        QCOMPARE(m_wallet->openings.load(), openings);
        // Only a remembered refusal spares the second read the wallet.
        QCOMPARE(store.isRefused(), openings == 1);
        // The stand-in was asked whenever it was there and the wallet found nothing.
        QCOMPARE(m_secrets->searches.load() > 0, running);
    }

private:
    QString startedMark() const { return m_busDir.filePath(QStringLiteral("secrets-started")); }
};

QTEST_GUILESS_MAIN(TestKeychainSecretStoreKWallet)
#include "TestKeychainSecretStoreKWallet.moc"
