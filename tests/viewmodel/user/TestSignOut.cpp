// Signing out and signing in as someone else, across the sign-in, account and project-list view
// models against the stand-in: nothing of the first user stays for the next one.
#include "client/NetworkClient.h"
#include "client/SessionManager.h"
#include "client/zelo/PendingLogouts.h"
#include "client/zelo/ProjectClient.h"
#include "client/zelo/UserClient.h"
#include "library/Logger.h"
#include "support/LogMark.h"
#include "support/StandinServer.h"
#include "support/TaskRunner.h"
#include "support/TestSession.h"
#include "viewmodel/project/ProjectListViewModel.h"
#include "viewmodel/user/LoginViewModel.h"
#include "viewmodel/user/ProfileViewModel.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <qcoro/qcorotimer.h>

namespace {
const QString OTHER_MOBILE = QStringLiteral("13900139000");

// A user client that can hold back the server's answer to a sign-out until the test lets it go
// (the request itself leaves at once, with the session's cookie).
struct HeldSignOut : UserClient {
    using UserClient::UserClient;
    QTimer gate;

    void hold()
    {
        gate.setSingleShot(true);
        gate.start(std::chrono::hours(1));
    }
    void release() { gate.start(0); }

    QCoro::Task<> logout(QString token, Cancellation cancellation) override
    {
        QCoro::Task<> sent = UserClient::logout(std::move(token), std::move(cancellation));
        if (gate.isActive())
            co_await qCoro(gate).waitForTimeout();
        co_await std::move(sent);
    }
};

struct App : TestSession {
    StandinServer server;
    NetworkClient api { server.baseUrl(), session };
    HeldSignOut users { api };
    PendingLogouts logouts { users, secrets, logs.biz };
    ProjectClient projectClient { api };
    LoginViewModel login { users, session };
    ProfileViewModel profile { users, session, logouts };
    ProjectListViewModel projects { projectClient, session };

    bool signIn(const QString& mobile)
    {
        TaskRunner::run(login.sendSmsCodeAsync(mobile));
        TaskRunner::run(login.loginBySmsCodeAsync(mobile, server.smsCode()));
        return session.isLoggedIn() && session.getUserConfig().mobile() == mobile;
    }
};
} // namespace

class TestSignOut : public QObject {
    Q_OBJECT
private slots:
    void nextUserSeesNothingOfTheFirst()
    {
        App app;
        QVERIFY(app.signIn(StandinServer::TEST_MOBILE));
        TaskRunner::run(app.projects.createProject());
        TaskRunner::run(app.profile.getProfileAsync());
        QCOMPARE(app.projects.projects().size(), 1);
        QCOMPARE(app.profile.mobile(), StandinServer::TEST_MOBILE);
        const QString firstToken = *app.session.getUserConfig().sessionToken();

        const LogMark log;
        QSignalSpy logouts(&app.session, &SessionManager::userDidLogout);
        auto signOut = app.profile.logoutAsync();
        // Signed out at once, figures and list emptied, before the server has answered.
        QCOMPARE(logouts.size(), 1);
        QVERIFY(!app.session.isLoggedIn());
        QVERIFY(app.projects.projects().isEmpty());
        QCOMPARE(app.profile.mobile(), QString());
        QCOMPARE(app.profile.pointAmount(), qint64(0));
        TaskRunner::run(std::move(signOut));
        QCOMPARE(logouts.size(), 1);
        QCOMPARE(log.since(),
            (QStringList {
                QStringLiteral("INFO USER logout..."), QStringLiteral("INFO USER logout success~") }));

        // The server ended the first session: its token no longer passes the sign-in check.
        TestSession stale;
        stale.session.saveSession(
            firstToken, QStringLiteral("U"), QStringLiteral("n"), StandinServer::TEST_MOBILE);
        NetworkClient staleApi(app.server.baseUrl(), stale.session);
        QVERIFY(!TaskRunner::run(UserClient(staleApi).checkLogin()));

        QVERIFY(app.signIn(OTHER_MOBILE));
        TaskRunner::run(app.projects.getProjectList());
        TaskRunner::run(app.profile.getProfileAsync());
        QVERIFY(app.projects.projects().isEmpty());
        QCOMPARE(app.profile.mobile(), OTHER_MOBILE);
        QCOMPARE(app.profile.userName(), QStringLiteral("用户9000"));
    }

    // The server may take up to the transport's time-out to answer a sign-out: a user who signs
    // in again meanwhile can still sign out.
    void signingOutAgainBeforeTheServerAnsweredTheFirst()
    {
        App app;
        QVERIFY(app.signIn(StandinServer::TEST_MOBILE));
        QSignalSpy logouts(&app.session, &SessionManager::userDidLogout);
        app.users.hold();
        auto first = app.profile.logoutAsync();
        QCOMPARE(logouts.size(), 1);
        QVERIFY(!app.session.isLoggedIn());

        QVERIFY(app.signIn(OTHER_MOBILE));
        const LogMark log;
        auto second = app.profile.logoutAsync();
        QCOMPARE(logouts.size(), 2);
        QVERIFY(!app.session.isLoggedIn());
        QCOMPARE(log.since(), QStringList { QStringLiteral("INFO USER logout...") });

        app.users.release();
        TaskRunner::run(std::move(first));
        TaskRunner::run(std::move(second));
        QCOMPARE(logouts.size(), 2);
    }

    void serverSignOutFailureStillSignsOut()
    {
        App app;
        QVERIFY(app.signIn(StandinServer::TEST_MOBILE));
        TaskRunner::run(app.profile.getProfileAsync());
        app.server.restart(); // on another port: the client's one is closed now
        QSignalSpy logouts(&app.session, &SessionManager::userDidLogout);
        const LogMark log;

        app.logouts.setPauses({});
        TaskRunner::run(app.profile.logoutAsync());
        QCOMPARE(logouts.size(), 1);
        QVERIFY(!app.session.isLoggedIn());
        QCOMPARE(app.profile.mobile(), QString());
        QCOMPARE(log.since().mid(0, 2),
            (QStringList {
                QStringLiteral("INFO USER logout..."), QStringLiteral("ERROR USER logout fail!") }));
        // Kept for the next start, since the server never heard it.
        QCOMPARE(app.logouts.kept().size(), 1);
    }

    void anotherUsersSignInEmptiesTheSameUsersKeeps()
    {
        App app;
        QVERIFY(app.signIn(StandinServer::TEST_MOBILE));
        TaskRunner::run(app.projects.createProject());
        TaskRunner::run(app.profile.getProfileAsync());

        // Signing in again as the same user keeps what is shown.
        QVERIFY(app.signIn(StandinServer::TEST_MOBILE));
        QCOMPARE(app.projects.projects().size(), 1);
        QCOMPARE(app.profile.mobile(), StandinServer::TEST_MOBILE);

        // Someone else signing in over the stored session sees none of it, even from a load
        // that was already under way when the sign-in was stored and announced.
        TestSession elsewhere;
        const LoginResponse other = app.server.signIn(elsewhere.session, OTHER_MOBILE);
        auto staleLoad = app.projects.getProjectList();
        app.session.saveSession(other.sessionToken, other.id, other.userName, other.mobile);
        app.session.postUserDidLogin();
        QVERIFY(app.projects.projects().isEmpty());
        QCOMPARE(app.profile.mobile(), QString());
        TaskRunner::run(std::move(staleLoad));
        QVERIFY(app.projects.projects().isEmpty());
        QVERIFY(!app.projects.isLoading());
    }
};

QTEST_GUILESS_MAIN(TestSignOut)
#include "TestSignOut.moc"
