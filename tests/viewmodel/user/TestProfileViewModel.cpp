// The account view model: loading the figures (against the stand-in, and against canned replies
// for malformed ones), the sign-in check before it, and a reply that comes back after sign-out.
#include "client/APIError.h"
#include "client/NetworkClient.h"
#include "client/zelo/PendingLogouts.h"
#include "client/zelo/UserClient.h"
#include "library/Logger.h"
#include "library/Pace.h"
#include "support/LogMark.h"
#include "support/StandinServer.h"
#include "support/TaskRunner.h"
#include "support/TestHttpServer.h"
#include "support/TestSession.h"
#include "viewmodel/user/ProfileViewModel.h"

#include <QSignalSpy>
#include <QTest>

namespace {
// The business log is appended to across runs: a test reads only what was written after it began.
struct Figures {
    // The six values the view model shows, gathered so a whole state is checked in one QCOMPARE; a
    // default-built Figures holds empty strings and zero points, which is what a view model shows
    // before any load.
    QString userName, mobile, memberType;
    qint64 pointUsage = 0, pointAmount = 0;
    QString endTime;

    // Reads the getters in the same order as the fields, since the braced return fills the members
    // by position.
    static Figures of(const ProfileViewModel& vm)
    {
        return { vm.userName(), vm.mobile(), vm.memberType(), vm.pointUsage(), vm.pointAmount(),
            vm.endTime() };
    }
    // Defaulted equality compares all six fields, so a QCOMPARE of two Figures fails when any
    // single value differs.
    bool operator==(const Figures&) const = default;
};

// Splices the data text in unquoted after a fixed requestId; for example, envelope("true") gives
// {"requestId":"r","data":true}, and the callers pass objects the same way.
TestHttpServer::Reply envelope(const QByteArray& data)
{
    return TestHttpServer::json(R"({"requestId":"r","data":)" + data + "}");
}

// A user client whose profile request is followed at once by a sign-out, so its reply, made for the
// signed-in user, arrives after it.
class SignOutDuringProfile : public UserClient {
public:
    SignOutDuringProfile(NetworkClient& api, SessionManager& session)
        : UserClient(api)
        , m_session(session)
    {
    }

    // The base task is created before logout runs, so the request belongs to the signed-in
    // session, while the reply is only awaited once the session has ended.
    QCoro::Task<ProfileResponse> getProfile() override
    {
        auto reply = UserClient::getProfile();
        m_session.logout();
        co_return co_await std::move(reply);
    }

private:
    // Held by reference, so the session must outlive this client; each test builds it first from
    // its TestSession.
    SessionManager& m_session;
};

// A user client whose first sign-in check hangs and then fails, while the later ones answer at
// once: a sheet opened, left while it loaded and opened again.
class FirstCheckHangs : public UserClient {
public:
    using UserClient::UserClient;
    // Counts every check, the first included; failures counts only the first one, which throws,
    // and the test waits on that.
    int checks = 0;
    int failures = 0;

    QCoro::Task<bool> checkLogin() override
    {
        // The number is taken before the wait, so a second check started during the first one's
        // 300 ms wait gets 2 and finishes after 1 ms, ahead of the first.
        const int call = ++checks;
        co_await Pace::waitMs(call == 1 ? 300 : 1);
        if (call == 1) {
            ++failures;
            // Thrown only after the 300 ms wait, so this failure reaches the view model after the
            // later load has already shown its figures.
            throw APIError::invalidResponse();
        }
        co_return true;
    }
    QCoro::Task<ProfileResponse> getProfile() override
    {
        // Answers without the network; the test later reads 12 from the pointUsage getter.
        co_return ProfileResponse { QStringLiteral("u1"), QStringLiteral("小明"),
            QStringLiteral("13800138000"),
            MemberInfo { QStringLiteral("月卡会员"), 300, 12, QString(), QString() } };
    }
};
} // namespace

class TestProfileViewModel : public QObject {
    Q_OBJECT
private slots:
    void loadsTheSignedInUsersFigures()
    {
        TestSession s;
        StandinServer server;
        NetworkClient api(server.baseUrl(), s.session);
        UserClient users(api);
        PendingLogouts vmLogouts(users, s.secrets, s.logs.biz);
        ProfileViewModel vm(users, s.session, vmLogouts);
        // Before any load, every figure is empty or zero.
        QCOMPARE(Figures::of(vm), Figures());
        QVERIFY(!vm.isLoading());
        server.signIn(s.session);
        const LogMark log;

        // Started without waiting; isLoading is already true right after the call, before the
        // event loop has run.
        vm.getProfile();
        QVERIFY(vm.isLoading());
        // Polls for up to 30 s while processing events, which lets the load's network replies
        // arrive.
        QTRY_VERIFY_WITH_TIMEOUT(!vm.isLoading(), 30'000);
        const Figures figures = Figures::of(vm);
        QCOMPARE(figures.userName, QStringLiteral("用户8000"));
        QCOMPARE(figures.mobile, StandinServer::TEST_MOBILE);
        QCOMPARE(figures.memberType, QStringLiteral("free"));
        QCOMPARE(figures.pointUsage, 0);
        QCOMPARE(figures.pointAmount, 1000);
        // Only checked to be non-empty, because the value is not fixed here.
        QVERIFY(!figures.endTime.isEmpty());
        // A successful load writes nothing to the business log after the mark.
        QCOMPARE(log.since(), QStringList());
    }

    void refusedOrUnreachableCheckSendsNoProfileRequest()
    {
        TestHttpServer server;
        TestSession s;
        NetworkClient api(server.baseUrl(), s.session);
        UserClient users(api);
        PendingLogouts vmLogouts(users, s.secrets, s.logs.biz);
        ProfileViewModel vm(users, s.session, vmLogouts);
        const QByteArray member = R"({"type":"vip","pointAmount":300,"pointUsage":12,"startTime":"s",)"
                                  R"("endTime":"2025-06-30T23:59:59Z"})";
        server.setReply(QStringLiteral("/api/v0/users/checkLogin"), envelope("true"));
        server.setReply(QStringLiteral("/api/v0/users/profile"),
            envelope(R"({"id":"U1","userName":"n","mobile":"13800138000","memberInfo":)" + member + "}"));
        // The first check passes, so this load fills the figures; they are kept as loaded for the
        // final comparisons.
        TaskRunner::run(vm.getProfileAsync());
        const Figures loaded = Figures::of(vm);
        QCOMPARE(loaded.pointUsage, 12);
        QCOMPARE(loaded.endTime, QStringLiteral("2025-06-30T23:59:59Z"));
        // Taken after the good load, so only lines from the refused and unreachable loads would
        // show up in log.since().
        const LogMark log;

        // The server refuses the stored sign-in, then cannot be reached at all: both are a "no".
        server.setReply(QStringLiteral("/api/v0/users/checkLogin"), envelope("false"));
        // Cleared so that the count below sees only requests from the refused load.
        server.clearRequests();
        TaskRunner::run(vm.getProfileAsync());
        // No profile request went out, so a false check ends the load before the profile is asked
        // for.
        QCOMPARE(server.requests(QStringLiteral("/api/v0/users/profile")).size(), 0);

        TestSession gone;
        // Port 1 on the loopback address, which the check cannot reach.
        NetworkClient closedApi(QStringLiteral("http://127.0.0.1:1"), gone.session);
        UserClient unreachable(closedApi);
        PendingLogouts offlineLogouts(unreachable, gone.secrets, gone.logs.biz);
        ProfileViewModel offline(unreachable, gone.session, offlineLogouts);
        TaskRunner::run(offline.getProfileAsync());
        QCOMPARE(Figures::of(offline), Figures());
        QVERIFY(!offline.isLoading());

        // The refused check left the earlier figures untouched instead of clearing them.
        QCOMPARE(Figures::of(vm), loaded);
        QVERIFY(!vm.isLoading());
        QCOMPARE(log.since(), QStringList());
    }

    // Each row breaks the reply in one way: memberInfo is missing, memberInfo has no endTime, or
    // pointAmount is sent as text.
    void malformedProfileKeepsTheFigures_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::newRow("no memberInfo") << QByteArray(R"({"id":"U1","userName":"n","mobile":"m"})");
        QTest::newRow("memberInfo without endTime")
            << QByteArray(R"({"id":"U1","userName":"n","mobile":"m","memberInfo":{"type":"vip",)"
                          R"("pointAmount":1,"pointUsage":1,"startTime":"s"}})");
        QTest::newRow("points as text")
            << QByteArray(R"({"id":"U1","userName":"n","mobile":"m","memberInfo":{"type":"vip",)"
                          R"("pointAmount":"1","pointUsage":1,"startTime":"s","endTime":"e"}})");
    }

    void malformedProfileKeepsTheFigures()
    {
        QFETCH(QByteArray, data);
        TestHttpServer server;
        TestSession s;
        NetworkClient api(server.baseUrl(), s.session);
        UserClient users(api);
        PendingLogouts vmLogouts(users, s.secrets, s.logs.biz);
        ProfileViewModel vm(users, s.session, vmLogouts);
        server.setReply(QStringLiteral("/api/v0/users/checkLogin"), envelope("true"));
        // A blank membership with zero points is taken as sent.
        server.setReply(QStringLiteral("/api/v0/users/profile"),
            envelope(R"({"id":"U1","userName":"n","mobile":"m","memberInfo":{"type":"","pointAmount":0,)"
                     R"("pointUsage":0,"startTime":"s","endTime":""}})"));
        TaskRunner::run(vm.getProfileAsync());
        const Figures loaded = Figures::of(vm);
        // The values fill the fields by position: userName "n", mobile "m", an empty memberType,
        // pointUsage 0, pointAmount 0 and an empty endTime.
        QCOMPARE(loaded, (Figures { "n", "m", "", 0, 0, "" }));

        const LogMark log;
        server.setReply(QStringLiteral("/api/v0/users/profile"), envelope(data));
        TaskRunner::run(vm.getProfileAsync());
        // A malformed reply neither clears nor partly applies the figures, so they still match the
        // blank-membership load.
        QCOMPARE(Figures::of(vm), loaded);
        QVERIFY(!vm.isLoading());
        // Exactly one error line is written for the malformed reply.
        QCOMPARE(log.since(), QStringList { QStringLiteral("ERROR USER get user profile fail!") });
    }

    // The latest load is the one shown: an earlier one that fails later leaves its figures alone.
    void anEarlierLoadEndingLaterChangesNothing()
    {
        // Stores a sign-in directly; FirstCheckHangs answers both the check and the profile
        // itself, so the loads need nothing from this address.
        TestSession s;
        s.session.saveSession(QStringLiteral("token"), QStringLiteral("u1"), QStringLiteral("小明"),
            QStringLiteral("13800138000"));
        NetworkClient api(QStringLiteral("http://127.0.0.1:9"), s.session);
        FirstCheckHangs users(api);
        PendingLogouts vmLogouts(users, s.secrets, s.logs.biz);
        ProfileViewModel vm(users, s.session, vmLogouts);
        // This first load is left pending inside its 300 ms check.
        vm.getProfile();
        // The second check waits 1 ms and passes, so this load completes and shows pointUsage 12.
        TaskRunner::run(vm.getProfileAsync());
        QCOMPARE(vm.pointUsage(), 12);
        QVERIFY(!vm.loadFailed());
        // The earlier load's failure has arrived and been handled once this turns true.
        QTRY_COMPARE_WITH_TIMEOUT(users.failures, 1, 30'000);
        // Still two checks, so the first load's failure did not start another load.
        QCOMPARE(users.checks, 2);
        QCOMPARE(vm.pointUsage(), 12);
        QVERIFY(!vm.loadFailed());
        QVERIFY(!vm.isLoading());
    }

    void profileReplyAfterSignOutIsDropped()
    {
        TestSession s;
        StandinServer server;
        NetworkClient api(server.baseUrl(), s.session);
        SignOutDuringProfile users(api, s.session);
        PendingLogouts vmLogouts(users, s.secrets, s.logs.biz);
        ProfileViewModel vm(users, s.session, vmLogouts);
        // Signed in only after the view model is built.
        server.signIn(s.session);

        TaskRunner::run(vm.getProfileAsync());
        QTRY_VERIFY_WITH_TIMEOUT(
            server.output().contains(QStringLiteral("POST /api/v0/users/profile -> 200")), 30'000);
        QVERIFY(!s.session.isLoggedIn());
        // The reply was dropped, so the figures are still empty.
        QCOMPARE(Figures::of(vm), Figures());
        QVERIFY(!vm.isLoading());
    }
};

// Runs without a GUI application, because no widget is built here.
QTEST_GUILESS_MAIN(TestProfileViewModel)
#include "TestProfileViewModel.moc"
