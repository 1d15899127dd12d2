#pragma once

#include "library/Epoch.h"

#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

class PendingLogouts;
class SessionManager;
class UserClient;
class UserDataScope;

// What the account sheet shows of the signed-in user (name, mobile number, membership type,
// points used and total, membership end time) and the sign-out. Loading checks the stored sign-in
// with the server first and fetches the profile only when it is valid; failures end in a log line
// and leave the figures as they were, and loadFailed tells that the figures shown are none of the
// server's. The figures are emptied when the user signs out or someone
// else signs in, and a reply meant for the earlier user is dropped. Every assignment of a property
// is announced, also when the value stays the same. Used on the main thread.
class ProfileViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(bool loadFailed READ loadFailed NOTIFY loadFailedChanged)
    Q_PROPERTY(QString userName READ userName NOTIFY userNameChanged)
    Q_PROPERTY(QString mobile READ mobile NOTIFY mobileChanged)
    Q_PROPERTY(QString memberType READ memberType NOTIFY memberTypeChanged)
    Q_PROPERTY(qint64 pointUsage READ pointUsage NOTIFY pointUsageChanged)
    Q_PROPERTY(qint64 pointAmount READ pointAmount NOTIFY pointAmountChanged)
    Q_PROPERTY(QString endTime READ endTime NOTIFY endTimeChanged)
public:
    // Over `userClient`, the stored sign-in `session` and the sign-outs still to be heard `logouts`;
    // none is owned, all must outlive it.
    ProfileViewModel(
        UserClient& userClient, SessionManager& session, PendingLogouts& logouts, QObject* parent = nullptr);

    bool isLoading() const { return m_isLoading; }
    // The latest load brought no figures (the request failed or the sign-in was not valid).
    bool loadFailed() const { return m_loadFailed; }
    const QString& userName() const { return m_userName; }
    const QString& mobile() const { return m_mobile; }
    const QString& memberType() const { return m_memberType; }
    qint64 pointUsage() const { return m_pointUsage; }
    qint64 pointAmount() const { return m_pointAmount; }
    // As the server sends it; the sheet formats it.
    const QString& endTime() const { return m_endTime; }

    // Returns at once and loads in the background; the ...Async twin is the same run, for callers
    // that wait for its end. Neither throws.
    void getProfile();
    QCoro::Task<> getProfileAsync();

    // Signs out: removes the stored session at once, which announces userDidLogout once, and has
    // the server end it (its logout carries the session's token and is sent until the server
    // hears it; see PendingLogouts). A call made while that announcement runs does nothing.
    // Returns at once; the ...Async twin waits for the first answer (or its failure). Neither
    // throws.
    void logout();
    QCoro::Task<> logoutAsync();

signals:
    void isLoadingChanged();
    void loadFailedChanged();
    void userNameChanged();
    void mobileChanged();
    void memberTypeChanged();
    void pointUsageChanged();
    void pointAmountChanged();
    void endTimeChanged();

private:
    void setIsLoading(bool loading);
    void setLoadFailed(bool failed);
    void setUserName(const QString& userName);
    void setMobile(const QString& mobile);
    void setMemberType(const QString& memberType);
    void setPointUsage(qint64 pointUsage);
    void setPointAmount(qint64 pointAmount);
    void setEndTime(const QString& endTime);
    void clear();
    SessionManager& session() const;

    UserClient* m_userClient;
    SessionManager* m_session;
    PendingLogouts* m_logouts;
    UserDataScope* m_scope;
    // Advanced by each load.
    Epoch m_loads;
    bool m_isLoggingOut = false;
    bool m_isLoading = false;
    bool m_loadFailed = false;
    QString m_userName;
    QString m_mobile;
    QString m_memberType;
    qint64 m_pointUsage = 0;
    qint64 m_pointAmount = 0;
    QString m_endTime;
};
