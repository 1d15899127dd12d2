// needs: secret-service (a private D-Bus session with a gnome-keyring of its own, whose unlock prompts
// cannot show here and so end dismissed, as when the person says no). A process of its own: the test
// locks the keyring for good.
#include "client/KeychainSecretStore.h"
#include "client/NetworkClient.h"
#include "client/SessionManager.h"
#include "client/zelo/PendingLogouts.h"
#include "client/zelo/UserClient.h"
#include "support/LogMark.h"
#include "support/StandinServer.h"
#include "support/TaskRunner.h"
#include "support/TestHttpServer.h"
#include "support/TestLogs.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

namespace {
const QString LOGOUT_PATH = QStringLiteral("/api/v0/users/logout");

// Counts the unlock prompts the keychain is asked to show: the Secret Service's Prompt calls on the
// session bus, as a bus monitor sees them.
class PromptCount {
public:
    PromptCount()
    {
        m_monitor.start(QStringLiteral("dbus-monitor"),
            { QStringLiteral("--session"),
                QStringLiteral(
                    "type='method_call',interface='org.freedesktop.Secret.Prompt',member='Prompt'"),
                QStringLiteral("type='method_call',interface='org.freedesktop.DBus.Peer',member='Ping'") });
        QVERIFY(m_monitor.waitForStarted());
        // A monitor loses its name on the bus once it watches.
        QTRY_VERIFY_WITH_TIMEOUT(read().contains("member=NameLost"), 30'000);
    }
    ~PromptCount()
    {
        m_monitor.kill();
        m_monitor.waitForFinished();
    }

    // The prompts asked for so far (-1 when the monitor does not catch up): a mark sent on the bus
    // after them has reached the monitor, which sees the bus's messages in the order the bus handled
    // them.
    int settled()
    {
        QDBusMessage ping = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
            QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("org.freedesktop.DBus.Peer"),
            QStringLiteral("Ping"));
        QDBusConnection::sessionBus().call(ping);
        ++m_marks;
        if (!QTest::qWaitFor([this] { return read().count("member=Ping") >= m_marks; }, 30'000))
            return -1;
        return int(m_seen.count("member=Prompt"));
    }

private:
    const QByteArray& read()
    {
        m_monitor.waitForReadyRead(10);
        m_seen += m_monitor.readAllStandardOutput();
        return m_seen;
    }

    QProcess m_monitor;
    QByteArray m_seen;
    qsizetype m_marks = 0;
};

void lockKeyring()
{
    QDBusMessage lock = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.secrets"),
        QStringLiteral("/org/freedesktop/secrets"), QStringLiteral("org.freedesktop.Secret.Service"),
        QStringLiteral("Lock"));
    lock << QVariant::fromValue(QList<QDBusObjectPath> {
        QDBusObjectPath(QStringLiteral("/org/freedesktop/secrets/collection/login")) });
    QCOMPARE(QDBusConnection::sessionBus().call(lock).type(), QDBusMessage::ReplyMessage);
}
} // namespace

class TestKeychainPrompts : public QObject {
    Q_OBJECT
private slots:
    // Once the person dismissed an unlock prompt, nothing asks the keychain again until a sign-in or
    // a sign-out: not the repeated sends of a logout while the earlier run's list stays unread, each
    // of which tries the read again. Each sign-in and sign-out may ask once more.
    void aDismissedPromptIsAskedOnceUntilASignInOrOut()
    {
        TestHttpServer http;
        http.setReply(LOGOUT_PATH, TestHttpServer::json(R"({"requestId":"r","data":true})", 503));
        QTemporaryDir dir;
        QSettings settings(dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
        TestLogs logs;
        KeychainSecretStore secrets(logs.client, QStringLiteral("ZeloXTest"));
        // An earlier run's list, in a keyring locked since.
        TaskRunner::run(secrets.write(PendingLogouts::storeKey, QStringLiteral(R"(["EARLIER"])")));
        lockKeyring();
        PromptCount prompts;
        QCOMPARE(prompts.settled(), 0);

        SessionManager session(settings, secrets, logs.client, logs.biz);
        NetworkClient api(http.baseUrl(), session);
        UserClient users(api);
        PendingLogouts logouts(users, secrets, logs.biz);
        logouts.setPauses({ 10, 10, 10, 10 });
        const LogMark log(logs.biz);
        const QString unsent
            = QStringLiteral("ERROR USER logout not heard, and not stored: the secret store could "
                             "not be read");

        // The start reads the earlier list, and the person says no.
        TaskRunner::run(logouts.resume());
        QCOMPARE(prompts.settled(), 1);
        // A sign-out's logout, unheard, is sent four times more; the list stays unread, and nothing
        // more is asked.
        QCOMPARE(TaskRunner::run(logouts.end(QStringLiteral("NOW"))), PendingLogouts::Outcome::unheard);
        QTRY_COMPARE_WITH_TIMEOUT(log.since().count(unsent), 1, 30'000);
        QCOMPARE(http.requests(LOGOUT_PATH).size(), 5);
        QCOMPARE(logouts.kept(), QStringList { QStringLiteral("NOW") });
        QCOMPARE(prompts.settled(), 1);

        // A sign-in asks again, to store its session's token, and the person says no again.
        session.saveSession(QStringLiteral("SIGNED-IN"), QStringLiteral("U"), QStringLiteral("n"),
            StandinServer::TEST_MOBILE);
        QTRY_VERIFY_WITH_TIMEOUT(secrets.isRefused(), 30'000);
        QCOMPARE(prompts.settled(), 2);
        QCOMPARE(TaskRunner::run(secrets.read(SessionManager::sessionTokenKey)), QStringLiteral("SIGNED-IN"));

        // A sign-out asks again, to read the earlier list before keeping its logout; then its
        // repeated sends ask nothing.
        session.logout();
        QCOMPARE(TaskRunner::run(logouts.end(QStringLiteral("LATER"))), PendingLogouts::Outcome::unheard);
        QTRY_COMPARE_WITH_TIMEOUT(log.since().count(unsent), 2, 30'000);
        QCOMPARE(http.requests(LOGOUT_PATH).size(), 10);
        QCOMPARE(prompts.settled(), 3);
    }
};

QTEST_GUILESS_MAIN(TestKeychainPrompts)
#include "TestKeychainPrompts.moc"
