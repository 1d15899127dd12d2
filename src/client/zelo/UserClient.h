#pragma once

#include "client/zelo/LoginResponse.h"
#include "client/zelo/ProfileResponse.h"
#include "library/Cancellation.h"

#include <QJsonValue>
#include <QString>
#include <qcoro/qcorotask.h>

class NetworkClient;

// The account calls: checking the stored sign-in, asking for an SMS code, signing in with it,
// signing out on the server and reading the profile. Each is one POST through the transport and
// passes its errors through unchanged, but checkLogin, which yields false on any failure. Storing a
// sign-in is the caller's business. Virtual so tests and view models can pass fakes.
class UserClient {
public:
    // Body of "/users/createSmsVerificationCode".
    struct SmsCodeRequest {
        QString mobile;

        QJsonValue toJson() const;
    };

    // Body of "/users/loginByMobileSms".
    struct LoginRequest {
        QString deviceId;
        QString mobile;
        QString verificationCode;

        QJsonValue toJson() const;
    };

    explicit UserClient(NetworkClient& networkClient);
    virtual ~UserClient() = default;

    virtual QCoro::Task<bool> checkLogin();
    // A reply of false counts as success like true.
    virtual QCoro::Task<> sendSmsCode(QString mobile);
    virtual QCoro::Task<LoginResponse> loginBySmsCode(QString deviceId, QString mobile, QString code);
    // Ends the given session on the server, whichever is stored: the request carries that
    // session's cookie, and the stored sign-in stays as it is. Called off with `cancellation`.
    virtual QCoro::Task<> logout(QString sessionToken, Cancellation cancellation = {});
    virtual QCoro::Task<ProfileResponse> getProfile();

    NetworkClient& networkClient() const { return m_networkClient; }

private:
    NetworkClient& m_networkClient;
};
