#include "viewmodel/user/ProfileViewModel.h"

#include "client/SessionManager.h"
#include "client/zelo/PendingLogouts.h"
#include "client/zelo/UserClient.h"
#include "library/Logger.h"
#include "viewmodel/user/UserDataScope.h"

#include <optional>

namespace {
const QString CATEGORY = QStringLiteral("USER");
} // namespace

ProfileViewModel::ProfileViewModel(
    UserClient& userClient, SessionManager& session, PendingLogouts& logouts, QObject* parent)
    : QObject(parent)
    , m_userClient(&userClient)
    , m_session(&session)
    , m_logouts(&logouts)
    , m_scope(new UserDataScope(session, this))
{
    connect(m_scope, &UserDataScope::cleared, this, &ProfileViewModel::clear);
}

void ProfileViewModel::getProfile()
{
    getProfileAsync();
}

QCoro::Task<> ProfileViewModel::getProfileAsync()
{
    // The log outlives this object, which a reply may find gone.
    Logger& log = session().bizLog();
    setIsLoading(true);
    setLoadFailed(false);
    UserClient* client = m_userClient;
    m_scope->claim();
    const Epoch::Stamp epoch = m_scope->stamp();
    // Only the latest load shows: an earlier one that ends later (a request that hung until its
    // time-out) must not put its failure over the figures that came meanwhile.
    m_loads.advance();
    const Epoch::Stamp load = m_loads.stamp();
    std::optional<ProfileResponse> reply;
    bool failed = false;
    try {
        // A refused or failed check is not a failure to report: nobody is signed in to show.
        const bool signedIn = co_await client->checkLogin();
        if (signedIn && epoch.isCurrent())
            reply = co_await client->getProfile();
    } catch (...) {
        failed = true;
    }
    if (!epoch.isCurrent())
        co_return;
    if (failed)
        log.logError(CATEGORY, QStringLiteral("get user profile fail!"));
    if (!load.isCurrent())
        co_return;
    if (reply) {
        setUserName(reply->userName);
        setMobile(reply->mobile);
        setMemberType(reply->memberInfo.type);
        setPointUsage(reply->memberInfo.pointUsage);
        setPointAmount(reply->memberInfo.pointAmount);
        setEndTime(reply->memberInfo.endTime);
    }
    setLoadFailed(!reply);
    setIsLoading(false);
}

void ProfileViewModel::logout()
{
    logoutAsync();
}

QCoro::Task<> ProfileViewModel::logoutAsync()
{
    // The log outlives this object, which a reply may find gone.
    Logger& log = session().bizLog();
    if (m_isLoggingOut)
        co_return;
    m_isLoggingOut = true;
    PendingLogouts* logouts = m_logouts;
    log.logInfo(CATEGORY, QStringLiteral("logout..."));
    // The session to end is taken before it is removed; the user is signed out here at once
    // instead of waiting for the server's answer.
    const std::optional<QString> token = session().getUserConfig().sessionToken();
    session().logout();
    // Signed out: the guard only keeps the announcement above from starting another sign-out. The
    // server's answer may take up to the transport's time-out, and a user who signs in again
    // meanwhile must be able to sign out again.
    m_isLoggingOut = false;
    // The outcome is logged where the logout is sent, also when it is sent again.
    if (token && !token->isEmpty())
        co_await logouts->end(*token);
}

void ProfileViewModel::setIsLoading(bool loading)
{
    m_isLoading = loading;
    emit isLoadingChanged();
}

void ProfileViewModel::setLoadFailed(bool failed)
{
    m_loadFailed = failed;
    emit loadFailedChanged();
}

void ProfileViewModel::setUserName(const QString& userName)
{
    m_userName = userName;
    emit userNameChanged();
}

void ProfileViewModel::setMobile(const QString& mobile)
{
    m_mobile = mobile;
    emit mobileChanged();
}

void ProfileViewModel::setMemberType(const QString& memberType)
{
    m_memberType = memberType;
    emit memberTypeChanged();
}

void ProfileViewModel::setPointUsage(qint64 pointUsage)
{
    m_pointUsage = pointUsage;
    emit pointUsageChanged();
}

void ProfileViewModel::setPointAmount(qint64 pointAmount)
{
    m_pointAmount = pointAmount;
    emit pointAmountChanged();
}

void ProfileViewModel::setEndTime(const QString& endTime)
{
    m_endTime = endTime;
    emit endTimeChanged();
}

void ProfileViewModel::clear()
{
    setUserName({});
    setMobile({});
    setMemberType({});
    setPointUsage(0);
    setPointAmount(0);
    setEndTime({});
    setLoadFailed(false);
    setIsLoading(false);
}

SessionManager& ProfileViewModel::session() const
{
    return *m_session;
}
