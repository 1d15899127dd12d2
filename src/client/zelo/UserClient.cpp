/*
 * Implements the account calls: each builds its JSON body, posts it through the network client to
 * a fixed path and yields the decoded reply, and only logout names the session it uses.
 */
#include "client/zelo/UserClient.h"

#include "client/EmptyBody.h"
#include "client/NetworkClient.h"

#include <QJsonObject>

QJsonValue UserClient::SmsCodeRequest::toJson() const
{
    return QJsonObject { { QStringLiteral("mobile"), mobile } };
}

QJsonValue UserClient::LoginRequest::toJson() const
{
    return QJsonObject { { QStringLiteral("deviceId"), deviceId }, { QStringLiteral("mobile"), mobile },
        { QStringLiteral("verificationCode"), verificationCode } };
}

UserClient::UserClient(NetworkClient& networkClient)
    : m_networkClient(networkClient)
{
}

QCoro::Task<bool> UserClient::checkLogin()
{
    const EmptyBody body;
    try {
        // Any failure, from the network or from decoding, becomes false, so the caller cannot tell
        // a lapsed sign-in from an unreachable server.
        co_return co_await m_networkClient.request<bool, EmptyBody>(
            QStringLiteral("/users/checkLogin"), body);
    } catch (...) {
        co_return false;
    }
}

QCoro::Task<> UserClient::sendSmsCode(QString mobile)
{
    SmsCodeRequest body { std::move(mobile) };
    // The bool reply is awaited and then discarded, but an error thrown by the request still
    // reaches the caller.
    co_await m_networkClient.request<bool, SmsCodeRequest>(
        QStringLiteral("/users/createSmsVerificationCode"), body);
}

QCoro::Task<LoginResponse> UserClient::loginBySmsCode(QString deviceId, QString mobile, QString code)
{
    LoginRequest body { std::move(deviceId), std::move(mobile), std::move(code) };
    co_return co_await m_networkClient.request<LoginResponse, LoginRequest>(
        QStringLiteral("/users/loginByMobileSms"), body);
}

QCoro::Task<> UserClient::logout(QString sessionToken, Cancellation cancellation)
{
    // requestInSession is given optionals, and the session passed is the given token, whichever
    // session is stored.
    std::optional<EmptyBody> body(EmptyBody {});
    std::optional<QString> session(std::move(sessionToken));
    // The cancellation goes along with the request, so whoever holds it can call this logout off.
    co_await m_networkClient.requestInSession<bool, EmptyBody>(
        std::move(session), QStringLiteral("/users/logout"), body, std::move(cancellation));
}

QCoro::Task<ProfileResponse> UserClient::getProfile()
{
    // The profile request sends an empty body, and unlike checkLogin it lets errors pass through.
    const EmptyBody body;
    co_return co_await m_networkClient.request<ProfileResponse, EmptyBody>(
        QStringLiteral("/users/profile"), body);
}
