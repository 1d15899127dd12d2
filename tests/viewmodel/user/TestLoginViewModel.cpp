// The sign-in view model against the stand-in: number checks, the code request with its
// countdown, signing in, the failure alerts, and a sign-in reply that comes back after sign-out.
#include "client/NetworkClient.h"
#include "client/SessionManager.h"
#include "client/zelo/UserClient.h"
#include "library/Logger.h"
#include "support/LogMark.h"
#include "support/StandinServer.h"
#include "support/TaskRunner.h"
#include "support/TestHttpServer.h"
#include "support/TestSession.h"
#include "viewmodel/user/LoginViewModel.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>

namespace {
// The business log is appended to across runs: a test reads only what was written after it began.
struct Fixture : TestSession {
    StandinServer server;
    NetworkClient api { server.baseUrl(), session };
    UserClient users { api };
    LoginViewModel vm { users, session };

    // Counts occurrences of the shared path prefix, so every call to any users endpoint is
    // included.
    int requestCount() { return int(server.output().count(QStringLiteral("POST /api/v0/users/"))); }
};

// The server object is destroyed when this function returns, so the returned origin names a server
// that is gone; unreachableServerRaisesEachAlert relies on every request to it failing.
QString closedOrigin()
{
    TestHttpServer gone;
    return gone.baseUrl();
}
} // namespace

class TestLoginViewModel : public QObject {
    Q_OBJECT
private slots:
    // The rows cover a wrong second digit, one digit too few and one too many, leading whitespace,
    // a '+' country prefix and the empty string. StandinServer::TEST_MOBILE is the form that
    // passes.
    void rejectsMalformedNumbersWithoutARequest_data()
    {
        QTest::addColumn<QString>("mobile");
        QTest::newRow("second digit 2") << QStringLiteral("12800138000");
        QTest::newRow("ten digits") << QStringLiteral("1380013800");
        QTest::newRow("twelve digits") << QStringLiteral("138001380001");
        QTest::newRow("leading space") << QStringLiteral(" 13800138000");
        QTest::newRow("country code") << QStringLiteral("+8613800138000");
        QTest::newRow("empty") << QString();
    }

    void rejectsMalformedNumbersWithoutARequest()
    {
        QFETCH(QString, mobile);
        Fixture f;
        const LogMark log;
        QSignalSpy loading(&f.vm, &LoginViewModel::isLoadingChanged);

        // The number is checked synchronously, so the alert is already set when the call returns,
        // before any event loop runs.
        f.vm.sendSmsCode(mobile);
        QCOMPARE(f.vm.alertMessage(), QStringLiteral("请输入正确的手机号"));
        QVERIFY(f.vm.showAlert());
        // Clearing the alert first proves that loginBySmsCode raises it again on its own.
        f.vm.setShowAlert(false);
        f.vm.loginBySmsCode(mobile, QStringLiteral("246810"));
        QCOMPARE(f.vm.alertMessage(), QStringLiteral("请输入正确的手机号"));
        QVERIFY(f.vm.showAlert());

        // Gives any request that had been sent 50 ms to reach the server before the count is
        // taken.
        QTest::qWait(50);
        QCOMPARE(f.requestCount(), 0);
        // A refused number never toggles the loading state.
        QCOMPARE(loading.size(), 0);
        QCOMPARE(log.since(), QStringList());
        QCOMPARE(f.vm.countdown(), 0);
    }

    void codeRequestStartsTheCountdown()
    {
        Fixture f;
        const LogMark log;
        QList<bool> loading;
        connect(&f.vm, &LoginViewModel::isLoadingChanged, this, [&] { loading << f.vm.isLoading(); });

        // The non-async call returns at once with loading already true; the reply is handled later
        // on the event loop.
        f.vm.sendSmsCode(StandinServer::TEST_MOBILE);
        QVERIFY(f.vm.isLoading());
        QTRY_VERIFY_WITH_TIMEOUT(!f.vm.isLoading(), 30'000);
        // Loading toggles exactly twice: on when the request starts and off when its reply
        // arrives.
        QCOMPARE(loading, (QList<bool> { true, false }));
        // The countdown starts at 60 only after a successful reply.
        QCOMPARE(f.vm.countdown(), 60);
        QCOMPARE(log.since(),
            (QStringList { QStringLiteral("INFO USER send sms code..."),
                QStringLiteral("INFO USER send sms code success~") }));
        // The server's output may lag behind the reply, hence the retrying check.
        QTRY_VERIFY_WITH_TIMEOUT(
            f.server.output().contains(QStringLiteral("SMS code for ") + StandinServer::TEST_MOBILE), 30'000);

        // The countdown's timer is the view model's own and keeps whole seconds.
        const auto timers = f.vm.findChildren<QTimer*>();
        QCOMPARE(timers.size(), 1);
        QCOMPARE(timers.first()->timerType(), Qt::PreciseTimer);
        // Reaching 59 shows the counter drops by one on a timer tick after the code reply, not all
        // at once.
        QTRY_COMPARE_WITH_TIMEOUT(f.vm.countdown(), 59, 30'000);
    }

    void signInStoresTheSessionThenAnnouncesIt()
    {
        Fixture f;
        TaskRunner::run(f.vm.sendSmsCodeAsync(StandinServer::TEST_MOBILE));
        const LogMark log;
        int announced = 0;
        bool storedWhenAnnounced = false;
        // Captures whether the session was already stored at the moment userDidLogin fires, so the
        // signal must follow the save.
        connect(&f.session, &SessionManager::userDidLogin, this, [&] {
            ++announced;
            storedWhenAnnounced = f.session.isLoggedIn();
        });

        f.vm.loginBySmsCode(StandinServer::TEST_MOBILE, f.server.smsCode());
        QVERIFY(f.vm.isLoading());
        QTRY_VERIFY_WITH_TIMEOUT(!f.vm.isLoading(), 30'000);
        // Stops the counter and flag from reacting to any later announcement before they are
        // checked.
        disconnect(&f.session, nullptr, this, nullptr);

        QCOMPARE(announced, 1);
        QVERIFY(storedWhenAnnounced);
        QVERIFY(!f.vm.showAlert());
        const UserConfig config = f.session.getUserConfig();
        QCOMPARE(config.mobile(), StandinServer::TEST_MOBILE);
        QVERIFY(config.userId().startsWith(QLatin1Char('U')));
        QCOMPARE(log.since(),
            (QStringList { QStringLiteral("INFO USER login..."), QStringLiteral("INFO USER login success~"),
                QStringLiteral("INFO USER saved session for user: 用户8000") }));
        // The stored id is the server's: signing in again elsewhere yields the same one.
        TestSession other;
        QCOMPARE(f.server.signIn(other.session).id, config.userId());
    }

    void failuresRaiseAnAlertAndStoreNothing()
    {
        Fixture f;
        TaskRunner::run(f.vm.sendSmsCodeAsync(StandinServer::TEST_MOBILE));
        QSignalSpy logins(&f.session, &SessionManager::userDidLogin);

        // A wrong code, and an empty one, still go to the server, which refuses them.
        for (const QString& code : { QStringLiteral("000000"), QString() }) {
            const LogMark log;
            f.vm.setShowAlert(false);
            TaskRunner::run(f.vm.loginBySmsCodeAsync(StandinServer::TEST_MOBILE, code));
            QCOMPARE(f.vm.alertMessage(), QStringLiteral("登录失败"));
            QVERIFY(f.vm.showAlert());
            QVERIFY(!f.vm.isLoading());
            QCOMPARE(log.since(),
                (QStringList {
                    QStringLiteral("INFO USER login..."), QStringLiteral("ERROR USER login fail!") }));
        }
        QTRY_COMPARE_WITH_TIMEOUT(int(f.server.output().count(QStringLiteral(
                                      "POST /api/v0/users/loginByMobileSms -> 200 SMS_CODE_INVALID"))),
            2, 30'000);
        QVERIFY(!f.session.isLoggedIn());
        // No user id key in the settings shows that nothing was persisted.
        QVERIFY(!f.settings.contains(SessionManager::userIdKey));
        QCOMPARE(logins.size(), 0);
    }

    void unreachableServerRaisesEachAlert()
    {
        TestSession s;
        NetworkClient api(closedOrigin(), s.session);
        UserClient users(api);
        LoginViewModel vm(users, s.session);
        QSignalSpy logins(&s.session, &SessionManager::userDidLogin);

        const LogMark log;
        TaskRunner::run(vm.sendSmsCodeAsync(StandinServer::TEST_MOBILE));
        QCOMPARE(vm.alertMessage(), QStringLiteral("发送验证码失败"));
        QVERIFY(vm.showAlert());
        QCOMPARE(vm.countdown(), 0);
        // A failed code request creates no timer at all, not just an idle one.
        QVERIFY(vm.findChildren<QTimer*>().isEmpty());
        QVERIFY(!vm.isLoading());

        vm.setShowAlert(false);
        TaskRunner::run(vm.loginBySmsCodeAsync(StandinServer::TEST_MOBILE, QStringLiteral("246810")));
        QCOMPARE(vm.alertMessage(), QStringLiteral("登录失败"));
        QVERIFY(vm.showAlert());
        QVERIFY(!vm.isLoading());
        QVERIFY(!s.session.isLoggedIn());
        QCOMPARE(logins.size(), 0);
        QCOMPARE(log.since(),
            (QStringList { QStringLiteral("INFO USER send sms code..."),
                QStringLiteral("ERROR USER send sms code fail!"), QStringLiteral("INFO USER login..."),
                QStringLiteral("ERROR USER login fail!") }));
    }

    // The next person does not wait out the previous sign-in's code: a sign-out stops the running
    // countdown, and a code reply that comes after it starts none and raises no alert.
    void aSignOutLeavesNoCountdown()
    {
        Fixture f;
        // Counts the view model's child timers that are still active.
        auto running = [&f] {
            const auto timers = f.vm.findChildren<QTimer*>();
            return std::count_if(timers.begin(), timers.end(), [](QTimer* t) { return t->isActive(); });
        };
        TaskRunner::run(f.vm.sendSmsCodeAsync(StandinServer::TEST_MOBILE));
        QCOMPARE(f.vm.countdown(), 60);
        // Signing out while the countdown runs sets it to 0 and stops its timer at once.
        f.session.logout();
        QCOMPARE(f.vm.countdown(), 0);
        QCOMPARE(running(), 0);

        // The request is created before the sign-out but only run after it, so its reply arrives
        // once the user is gone.
        auto asked = f.vm.sendSmsCodeAsync(StandinServer::TEST_MOBILE);
        f.session.logout();
        TaskRunner::run(std::move(asked));
        QVERIFY(!f.vm.isLoading());
        QCOMPARE(f.vm.countdown(), 0);
        QCOMPARE(running(), 0);
        // A code reply dropped this way raises no alert, starts no countdown and leaves loading
        // off.
        QVERIFY(!f.vm.showAlert());
    }

    void signInReplyAfterSignOutIsDropped()
    {
        Fixture f;
        TaskRunner::run(f.vm.sendSmsCodeAsync(StandinServer::TEST_MOBILE));
        QSignalSpy logins(&f.session, &SessionManager::userDidLogin);

        // The request is on its way when the sign-out happens; its (successful) reply comes after.
        auto signIn = f.vm.loginBySmsCodeAsync(StandinServer::TEST_MOBILE, f.server.smsCode());
        f.session.logout();
        TaskRunner::run(std::move(signIn));

        // The trailing newline matches a plain 200 with no error code, so the server really did
        // accept this sign-in.
        QTRY_VERIFY_WITH_TIMEOUT(
            f.server.output().contains(QStringLiteral("POST /api/v0/users/loginByMobileSms -> 200\n")),
            30'000);
        // Even though the server accepted it, the reply that arrived after sign-out stores nothing
        // and announces nothing.
        QVERIFY(!f.session.isLoggedIn());
        QVERIFY(!f.settings.contains(SessionManager::userIdKey));
        QCOMPARE(logins.size(), 0);
        QVERIFY(!f.vm.isLoading());
        QVERIFY(!f.vm.showAlert());

        // A sign-in started afterwards goes through.
        TaskRunner::run(f.vm.sendSmsCodeAsync(StandinServer::TEST_MOBILE));
        // The drop applies only to requests begun before the sign-out; this new sign-in stores the
        // session and is announced once.
        TaskRunner::run(f.vm.loginBySmsCodeAsync(StandinServer::TEST_MOBILE, f.server.smsCode()));
        QVERIFY(f.session.isLoggedIn());
        QCOMPARE(logins.size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestLoginViewModel)
#include "TestLoginViewModel.moc"
