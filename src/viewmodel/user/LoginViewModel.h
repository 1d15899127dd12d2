#pragma once

#include "library/Epoch.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <qcoro/qcorotask.h>

class SessionManager;
class UserClient;

// The sign-in screen's state and its two server actions: asking for an SMS code (then counting
// down 60 seconds before the next may be asked for) and signing in with it, which stores the
// session and announces userDidLogin. Failures end in an alert text and a log line; nothing is
// thrown to the screen. Every assignment of a property is announced, also when the value stays
// the same. A sign-out leaves the screen fresh for the next person: a running countdown stops
// and reads 0, and replies of requests made before it are dropped. Used on the main thread.
class LoginViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(qint64 countdown READ countdown NOTIFY countdownChanged)
    Q_PROPERTY(bool showAlert READ showAlert WRITE setShowAlert NOTIFY showAlertChanged)
    Q_PROPERTY(QString alertMessage READ alertMessage NOTIFY alertMessageChanged)
public:
    // Over `userClient`, storing a sign-in in `session`; neither is owned, both must outlive it.
    LoginViewModel(UserClient& userClient, SessionManager& session, QObject* parent = nullptr);

    // The web page both agreement links of the sign-in screen open: "/privacy_policy.html" on the
    // API server's origin.
    QString privacyPolicyURL() const;

    bool isLoading() const { return m_isLoading; }
    // Seconds before another code may be asked for; 0 when no countdown runs.
    qint64 countdown() const { return m_countdown; }
    bool showAlert() const { return m_showAlert; }
    // The screen lowers the flag when the user dismisses the alert.
    void setShowAlert(bool show);
    const QString& alertMessage() const { return m_alertMessage; }

    // Each returns at once and runs its request on in the background; the ...Async twin is the
    // same run, for callers that wait for its end. Neither throws.
    void sendSmsCode(const QString& mobile);
    QCoro::Task<> sendSmsCodeAsync(QString mobile);
    // The code goes to the server as typed, even when empty.
    void loginBySmsCode(const QString& mobile, const QString& code);
    QCoro::Task<> loginBySmsCodeAsync(QString mobile, QString code);

    // Raises the alert with this message.
    void showError(const QString& message);

signals:
    void isLoadingChanged();
    void countdownChanged();
    void showAlertChanged();
    void alertMessageChanged();

private:
    void setIsLoading(bool loading);
    void setCountdown(qint64 seconds);
    void setAlertMessage(const QString& message);
    SessionManager& session() const;
    void signedOut();

    UserClient* m_userClient;
    SessionManager* m_session;
    // Advanced at every sign-out: a sign-in reply that comes back after it is dropped, so an
    // earlier, overlapping sign-in cannot sign anyone back in, nor a code reply start a countdown.
    Epoch m_signOuts;
    // The running countdowns' timers (children of this object), stopped at a sign-out.
    QList<QPointer<QTimer>> m_countdowns;
    bool m_isLoading = false;
    qint64 m_countdown = 0;
    bool m_showAlert = false;
    QString m_alertMessage;
};
