/*
 * Fake user and project clients for view tests: most calls record what they were asked, wait
 * delayMs through Pace, then answer from fields the test can set beforehand. Fixture saves a
 * signed-in session, builds one NetworkClient over it and hands it to both fakes, and builds
 * PendingLogouts over the fake user with the session's secrets and business log. Tests change
 * delayMs or the fail flags before starting a call, then read the counters and lists to see what a
 * screen asked for.
 */
#pragma once

#include "client/APIError.h"
#include "client/NetworkClient.h"
#include "client/zelo/PendingLogouts.h"
#include "client/zelo/ProjectClient.h"
#include "client/zelo/UserClient.h"
#include "library/Logger.h"
#include "library/Pace.h"
#include "support/TestSession.h"

// Clients that answer from memory after a short delay, so a screen's busy state can be seen, and
// that record what they were asked. Nothing goes over the network.
namespace FakeClients {

struct User : UserClient {
    explicit User(NetworkClient& api)
        : UserClient(api)
    {
    }

    // Wait before each answer, in milliseconds through Pace, so a test can catch the screen while
    // the call is still pending.
    int delayMs = 50;
    // When set, sendSmsCode still records the number and waits, then throws invalidResponse.
    bool failSms = false;
    bool failProfile = false;
    QStringList smsRequests;
    QList<QStringList> logins; // mobile, code
    int profileRequests = 0;
    int logouts = 0;
    // What getProfile returns unless failProfile is set; a test may replace it before the call.
    ProfileResponse profile { QStringLiteral("u1"), QStringLiteral("小明"), QStringLiteral("13800138000"),
        MemberInfo { QStringLiteral("月卡会员"), 300, 12, QStringLiteral("2025-06-01T00:00:00Z"),
            QStringLiteral("2025-06-30T23:59:59Z") } };

    QCoro::Task<bool> checkLogin() override
    {
        co_await Pace::waitMs(delayMs);
        // Always succeeds once the delay has passed.
        co_return true;
    }
    QCoro::Task<> sendSmsCode(QString mobile) override
    {
        // Recorded before the wait, so the request is visible while the call is still pending.
        smsRequests.append(mobile);
        co_await Pace::waitMs(delayMs);
        if (failSms)
            throw APIError::invalidResponse();
    }
    QCoro::Task<LoginResponse> loginBySmsCode(QString, QString mobile, QString code) override
    {
        logins.append({ mobile, code });
        co_await Pace::waitMs(delayMs);
        // Every attempt fails after the delay with the WRONG_CODE business error; a signed-in
        // result never comes from here.
        throw APIError::businessError(QStringLiteral("WRONG_CODE"));
    }
    QCoro::Task<> logout(QString, Cancellation) override
    {
        // Counted before the wait, like sendSmsCode's record.
        ++logouts;
        co_await Pace::waitMs(delayMs);
    }
    QCoro::Task<ProfileResponse> getProfile() override
    {
        ++profileRequests;
        co_await Pace::waitMs(delayMs);
        if (failProfile)
            throw APIError::invalidResponse();
        co_return profile;
    }
};

struct Projects : ProjectClient {
    explicit Projects(NetworkClient& api)
        : ProjectClient(api)
    {
    }

    int delayMs = 50;
    QList<ProjectItem> items;
    int creations = 0;
    int listReplies = 0; // list replies handed back so far

    QCoro::Task<QString> createProject(QString, QString name) override
    {
        ++creations;
        co_await Pace::waitMs(delayMs);
        ProjectItem item;
        // Ids follow the list's size: with two items already listed, the new one is p3.
        item.projId = QStringLiteral("p%1").arg(items.size() + 1);
        item.name = name;
        items.append(item);
        co_return item.projId;
    }
    QCoro::Task<ProjectListResponse> getProjectList(QString) override
    {
        co_await Pace::waitMs(delayMs);
        // The reply copies the items as they are now and gives their count as the total.
        ProjectListResponse reply { items, qint64(items.size()) };
        // Counted after the wait, so a request still waiting is not yet included.
        ++listReplies;
        co_return reply;
    }
};

// A signed-in test session and the fakes over a transport that is never used.
struct Fixture : TestSession {
    // The fakes answer the calls they override without this address; it only lets the clients be
    // constructed.
    NetworkClient api { QStringLiteral("http://127.0.0.1:9"), session };
    User user { api };
    Projects projects { api };
    PendingLogouts logouts { user, secrets, logs.biz };

    Fixture()
    {
        // Saved in the constructor so every test starts with a signed-in session for user u1.
        session.saveSession(QStringLiteral("token"), QStringLiteral("u1"), QStringLiteral("小明"),
            QStringLiteral("13800138000"));
    }
};

} // namespace FakeClients
