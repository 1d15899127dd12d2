// The account calls: exact requests, strict replies, and checkLogin's false on any failure.
#include "client/APIError.h"
#include "client/MemorySecretStore.h"
#include "client/NetworkClient.h"
#include "client/SessionManager.h"
#include "client/zelo/UserClient.h"
#include "support/TaskRunner.h"
#include "support/TestHttpServer.h"
#include "support/TestLogs.h"
#include "support/TestSession.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

namespace {
// Parses a request body as a JSON object, so bodies can be compared without regard to key order.
QJsonObject bodyOf(const TestHttpServer::Request& request)
{
    return QJsonDocument::fromJson(request.body).object();
}

// Wraps a data payload in the API's reply envelope with a fixed request id.
TestHttpServer::Reply envelope(const QByteArray& data)
{
    return TestHttpServer::json(R"({"requestId":"r","data":)" + data + "}");
}

// A complete memberInfo object, spliced into the profile reply; pointUsage 7 and endTime "e" are
// checked after decoding.
const QByteArray MEMBER = R"({"type":"vip","pointAmount":100,"pointUsage":7,"startTime":"s","endTime":"e"})";

// Members are built in declaration order: the server first, then api over its base URL and the
// TestSession's session, then users over api.
struct Fixture : TestSession {
    TestHttpServer server;
    NetworkClient api { server.baseUrl(), session };
    UserClient users { api };
};

// Works for any task result type; the task is moved into the runner, and the kind of the APIError
// it throws is returned, or nullopt if it finished without one.
template <typename T> std::optional<APIError::Kind> failureOf(QCoro::Task<T>&& task)
{
    try {
        TaskRunner::run(std::move(task));
    } catch (const APIError& error) {
        return error.kind();
    }
    return std::nullopt;
}
} // namespace

class TestUserClient : public QObject {
    Q_OBJECT
private slots:
    void sendsEachCallToItsPathWithItsBody()
    {
        Fixture f;
        // With token "tok" saved, every call below must carry the cookie sessionid=tok, which the
        // loop checks for all five requests.
        f.session.saveSession(
            QStringLiteral("tok"), QStringLiteral("U1"), QStringLiteral("n"), QStringLiteral("m"));
        f.server.setReply(QStringLiteral("/api/v0/users/checkLogin"), envelope("true"));
        f.server.setReply(QStringLiteral("/api/v0/users/createSmsVerificationCode"), envelope("true"));
        f.server.setReply(QStringLiteral("/api/v0/users/loginByMobileSms"),
            envelope(R"({"id":"U1","userName":"n","mobile":"13800138000","sessionToken":"new"})"));
        f.server.setReply(QStringLiteral("/api/v0/users/logout"), envelope("true"));
        f.server.setReply(QStringLiteral("/api/v0/users/profile"),
            envelope(R"({"id":"U1","userName":"n","mobile":"m","memberInfo":)" + MEMBER + "}"));

        QVERIFY(TaskRunner::run(f.users.checkLogin()));
        // The spaces around the number are deliberate: the body check below shows the number is
        // sent exactly as given, not trimmed.
        TaskRunner::run(f.users.sendSmsCode(QStringLiteral(" 13800138000 ")));
        const LoginResponse login = TaskRunner::run(f.users.loginBySmsCode(
            QStringLiteral("dev"), QStringLiteral("13800138000"), QStringLiteral("123456")));
        // The token passed is the same one saved in the session, so the cookie check holds for
        // logout as for the other calls.
        TaskRunner::run(f.users.logout(QStringLiteral("tok")));
        const ProfileResponse profile = TaskRunner::run(f.users.getProfile());

        const auto requests = f.server.requests();
        const QStringList paths { QStringLiteral("/api/v0/users/checkLogin"),
            QStringLiteral("/api/v0/users/createSmsVerificationCode"),
            QStringLiteral("/api/v0/users/loginByMobileSms"), QStringLiteral("/api/v0/users/logout"),
            QStringLiteral("/api/v0/users/profile") };
        // One request per call, in call order, so requests[i] pairs with paths[i].
        QCOMPARE(requests.size(), paths.size());
        for (qsizetype i = 0; i < paths.size(); ++i) {
            QCOMPARE(requests[i].method, QStringLiteral("POST"));
            QCOMPARE(requests[i].path, paths[i]);
            QCOMPARE(requests[i].header(QStringLiteral("Content-Type")), QStringLiteral("application/json"));
            QCOMPARE(requests[i].header(QStringLiteral("Cookie")), QStringLiteral("sessionid=tok"));
        }
        // Calls without parameters still send an empty JSON object as their body.
        QCOMPARE(requests[0].body, QByteArray("{}"));
        QCOMPARE(bodyOf(requests[1]),
            (QJsonObject { { QStringLiteral("mobile"), QStringLiteral(" 13800138000 ") } }));
        QCOMPARE(bodyOf(requests[2]),
            (QJsonObject { { QStringLiteral("deviceId"), QStringLiteral("dev") },
                { QStringLiteral("mobile"), QStringLiteral("13800138000") },
                { QStringLiteral("verificationCode"), QStringLiteral("123456") } }));
        QCOMPARE(requests[3].body, QByteArray("{}"));
        QCOMPARE(requests[4].body, QByteArray("{}"));

        QCOMPARE(login.id, QStringLiteral("U1"));
        QCOMPARE(login.sessionToken, QStringLiteral("new"));
        QCOMPARE(profile.memberInfo.type, QStringLiteral("vip"));
        QCOMPARE(profile.memberInfo.pointAmount, 100);
        QCOMPARE(profile.memberInfo.pointUsage, 7);
        // endTime is read from the MEMBER payload, so a field that comes late in the nested object
        // decodes too.
        QCOMPARE(profile.memberInfo.endTime, QStringLiteral("e"));
        // Signing out on the server leaves the stored sign-in alone.
        QVERIFY(f.session.isLoggedIn());
    }

    void checkLoginIsFalseOnAnyFailure_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("expected");
        // Only a 200 status with a boolean true in data yields true; every other row expects
        // false.
        QTest::newRow("true") << 200 << QByteArray(R"({"requestId":"r","data":true})") << true;
        QTest::newRow("false") << 200 << QByteArray(R"({"requestId":"r","data":false})") << false;
        // A 401 with data true still gives false, so the status is looked at and not just the
        // data.
        QTest::newRow("error status") << 401 << QByteArray(R"({"requestId":"r","data":true})") << false;
        // A code field in the envelope makes the reply fail even though data is true.
        QTest::newRow("business code")
            << 200 << QByteArray(R"({"requestId":"r","code":"E","data":true})") << false;
        QTest::newRow("no data") << 200 << QByteArray(R"({"requestId":"r"})") << false;
        // The text "true" is not a boolean, so it counts as a failure.
        QTest::newRow("data not a boolean")
            << 200 << QByteArray(R"({"requestId":"r","data":"true"})") << false;
        QTest::newRow("not JSON") << 200 << QByteArray("<html>") << false;
    }

    void checkLoginIsFalseOnAnyFailure()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, expected);
        Fixture f;
        f.server.setReply(QStringLiteral("/api/v0/users/checkLogin"), TestHttpServer::json(body, status));
        // In every row checkLogin returns a boolean instead of throwing.
        QCOMPARE(TaskRunner::run(f.users.checkLogin()), expected);
    }

    void checkLoginIsFalseWhenTheServerIsUnreachable()
    {
        // A session is built by hand because no Fixture server should be running for this test.
        QTemporaryDir dir;
        QSettings settings(dir.filePath(QStringLiteral("s.ini")), QSettings::IniFormat);
        MemorySecretStore secrets;
        TestLogs logs;
        SessionManager session(settings, secrets, logs.client, logs.biz);
        quint16 closedPort = 0;
        {
            // The server is destroyed at the end of this scope, so its port no longer has a
            // listener when the client connects to it.
            TestHttpServer gone;
            closedPort = gone.port();
        }
        NetworkClient api(QStringLiteral("http://127.0.0.1:%1").arg(closedPort), session);
        // An unreachable server also gives false rather than an exception.
        QVERIFY(!TaskRunner::run(UserClient(api).checkLogin()));
    }

    void booleanCallsAcceptFalseButNeedData()
    {
        Fixture f;
        // data false is a valid answer for sendSmsCode: the call must not throw.
        f.server.setReply(QStringLiteral("/api/v0/users/createSmsVerificationCode"), envelope("false"));
        TaskRunner::run(f.users.sendSmsCode(QStringLiteral("13800138000")));
        // data null is not a boolean, so the call fails with invalidResponse.
        f.server.setReply(QStringLiteral("/api/v0/users/createSmsVerificationCode"),
            TestHttpServer::json(R"({"requestId":"r","data":null})"));
        QCOMPARE(
            failureOf(f.users.sendSmsCode(QStringLiteral("13800138000"))), APIError::Kind::invalidResponse);
        // An envelope with no data field at all gives invalidResponse for logout as well.
        f.server.setReply(
            QStringLiteral("/api/v0/users/logout"), TestHttpServer::json(R"({"requestId":"r"})"));
        QCOMPARE(failureOf(f.users.logout(QStringLiteral("tok"))), APIError::Kind::invalidResponse);
        // A code field with no data gives businessError, not invalidResponse.
        f.server.setReply(QStringLiteral("/api/v0/users/createSmsVerificationCode"),
            TestHttpServer::json(R"({"requestId":"r","code":"SMS_LIMIT"})"));
        QCOMPARE(
            failureOf(f.users.sendSmsCode(QStringLiteral("13800138000"))), APIError::Kind::businessError);
    }

    void repliesDecodeWholeOrNotAtAll_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("data");
        // Each row leaves out a required field or gives one the wrong type; none of these replies
        // may decode partly.
        QTest::newRow("login without token")
            << "/api/v0/users/loginByMobileSms" << QByteArray(R"({"id":"U1","userName":"n","mobile":"m"})");
        QTest::newRow("login id as number")
            << "/api/v0/users/loginByMobileSms"
            << QByteArray(R"({"id":1,"userName":"n","mobile":"m","sessionToken":"t"})");
        QTest::newRow("profile points as text")
            << "/api/v0/users/profile"
            << QByteArray(
                   R"({"id":"U1","userName":"n","mobile":"m","memberInfo":{"type":"vip","pointAmount":"100",)"
                   R"("pointUsage":7,"startTime":"s","endTime":"e"}})");
        QTest::newRow("profile without startTime")
            << "/api/v0/users/profile"
            << QByteArray(
                   R"({"id":"U1","userName":"n","mobile":"m","memberInfo":{"type":"vip","pointAmount":100,)"
                   R"("pointUsage":7,"endTime":"e"}})");
        QTest::newRow("profile without memberInfo")
            << "/api/v0/users/profile" << QByteArray(R"({"id":"U1","userName":"n","mobile":"m"})");
    }

    void repliesDecodeWholeOrNotAtAll()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, data);
        Fixture f;
        f.server.setReply(path, envelope(data));
        // The path picks which call to run: profile replies go through getProfile, all others
        // through loginBySmsCode.
        const auto kind = path.endsWith(QLatin1String("profile"))
            ? failureOf(f.users.getProfile())
            : failureOf(
                f.users.loginBySmsCode(QStringLiteral("d"), QStringLiteral("m"), QStringLiteral("c")));
        // Every row must fail as decodingError, not as invalidResponse or another kind.
        QCOMPARE(kind, APIError::Kind::decodingError);
    }
};

QTEST_GUILESS_MAIN(TestUserClient)
#include "TestUserClient.moc"
