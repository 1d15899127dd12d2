#include "viewmodel/user/LoginViewModel.h"

#include "client/NetworkClient.h"
#include "client/SessionManager.h"
#include "client/zelo/UserClient.h"
#include "library/Logger.h"
#include "library/Util.h"

#include <QPointer>
#include <optional>

namespace {
const QString CATEGORY = QStringLiteral("USER");
constexpr int COUNTDOWN_SECONDS = 60;
} // namespace

LoginViewModel::LoginViewModel(UserClient& userClient, SessionManager& session, QObject* parent)
    : QObject(parent)
    , m_userClient(&userClient)
    , m_session(&session)
{
    connect(&session, &SessionManager::userDidLogout, this, &LoginViewModel::signedOut);
}

void LoginViewModel::signedOut()
{
    m_signOuts.advance();
    // The next person does not wait out the previous sign-in's code.
    for (const QPointer<QTimer>& timer : std::as_const(m_countdowns)) {
        if (timer) {
            timer->stop();
            timer->deleteLater();
        }
    }
    m_countdowns.clear();
    if (m_countdown != 0)
        setCountdown(0);
}

QString LoginViewModel::privacyPolicyURL() const
{
    // The API server publishes the policy the user agrees to, so the page comes from its origin.
    return m_userClient->networkClient().baseURL() + QStringLiteral("/privacy_policy.html");
}

void LoginViewModel::sendSmsCode(const QString& mobile)
{
    sendSmsCodeAsync(mobile);
}

QCoro::Task<> LoginViewModel::sendSmsCodeAsync(QString mobile)
{
    // The log outlives this object, which a reply may find gone.
    Logger& log = session().bizLog();
    if (!Util::validateMobile(mobile)) {
        showError(QStringLiteral("请输入正确的手机号"));
        co_return;
    }
    setIsLoading(true);
    QPointer<LoginViewModel> self(this);
    UserClient* client = m_userClient;
    const Epoch::Stamp sinceSignOut = m_signOuts.stamp();
    log.logInfo(CATEGORY, QStringLiteral("send sms code..."));
    bool sent = false;
    try {
        co_await client->sendSmsCode(mobile);
        sent = true;
    } catch (...) {
        // Told apart from success below; the transport has logged the cause.
    }
    if (!self)
        co_return;
    // Someone signed out while the request was under way: the screen is the next person's now,
    // and neither a countdown nor an alert of this request belongs on it.
    const bool forThisScreen = sinceSignOut.isCurrent();
    if (sent) {
        log.logInfo(CATEGORY, QStringLiteral("send sms code success~"));
        if (forThisScreen) {
            // The timer is a child of this view model, so its callbacks never outlive it. A
            // countdown already running goes on beside the new one.
            auto onTick = [this](int seconds) { setCountdown(seconds); };
            auto onComplete = [this] { setCountdown(0); };
            m_countdowns.removeAll(nullptr);
            m_countdowns.append(
                Util::startCountdown(COUNTDOWN_SECONDS, std::move(onTick), std::move(onComplete), this));
        }
    } else {
        if (forThisScreen)
            showError(QStringLiteral("发送验证码失败"));
        log.logError(CATEGORY, QStringLiteral("send sms code fail!"));
    }
    setIsLoading(false);
}

void LoginViewModel::loginBySmsCode(const QString& mobile, const QString& code)
{
    loginBySmsCodeAsync(mobile, code);
}

QCoro::Task<> LoginViewModel::loginBySmsCodeAsync(QString mobile, QString code)
{
    // The log outlives this object, which a reply may find gone.
    Logger& log = session().bizLog();
    if (!Util::validateMobile(mobile)) {
        setAlertMessage(QStringLiteral("请输入正确的手机号"));
        setShowAlert(true);
        co_return;
    }
    setIsLoading(true);
    QPointer<LoginViewModel> self(this);
    UserClient* client = m_userClient;
    const Epoch::Stamp sinceSignOut = m_signOuts.stamp();
    log.logInfo(CATEGORY, QStringLiteral("login..."));
    std::optional<LoginResponse> reply;
    try {
        const QString deviceId = Util::getDeviceId();
        reply = co_await client->loginBySmsCode(deviceId, mobile, code);
    } catch (...) {
        // Told apart from success below; the transport has logged the cause.
    }
    if (!self)
        co_return;
    if (!sinceSignOut.isCurrent()) {
        // Someone signed out while this sign-in was under way: it must not sign anyone back in.
        setIsLoading(false);
        co_return;
    }
    if (reply) {
        log.logInfo(CATEGORY, QStringLiteral("login success~"));
        session().saveSession(reply->sessionToken, reply->id, reply->userName, reply->mobile);
        session().postUserDidLogin();
        if (!self)
            co_return;
    } else {
        setAlertMessage(QStringLiteral("登录失败"));
        setShowAlert(true);
        log.logError(CATEGORY, QStringLiteral("login fail!"));
    }
    setIsLoading(false);
}

void LoginViewModel::showError(const QString& message)
{
    setAlertMessage(message);
    setShowAlert(true);
}

void LoginViewModel::setShowAlert(bool show)
{
    m_showAlert = show;
    emit showAlertChanged();
}

void LoginViewModel::setIsLoading(bool loading)
{
    m_isLoading = loading;
    emit isLoadingChanged();
}

void LoginViewModel::setCountdown(qint64 seconds)
{
    m_countdown = seconds;
    emit countdownChanged();
}

void LoginViewModel::setAlertMessage(const QString& message)
{
    m_alertMessage = message;
    emit alertMessageChanged();
}

SessionManager& LoginViewModel::session() const
{
    return *m_session;
}
