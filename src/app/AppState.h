#pragma once

#include <QObject>
#include <qcoro/qcorotask.h>

class SessionManager;

// The shell's state that picks the root screen. Every assignment of either flag is announced,
// also when the value stays the same. Used on the main thread.
class AppState : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isLoggedIn READ isLoggedIn WRITE setIsLoggedIn NOTIFY isLoggedInChanged)
    Q_PROPERTY(bool isInitialized READ isInitialized WRITE setIsInitialized NOTIFY isInitializedChanged)
public:
    // session: the store the start-up check reads (not owned; it must outlive the state).
    explicit AppState(SessionManager& session, QObject* parent = nullptr);

    bool isLoggedIn() const { return m_isLoggedIn; }
    void setIsLoggedIn(bool loggedIn);
    bool isInitialized() const { return m_isInitialized; }
    void setIsInitialized(bool initialized);

    // The start-up check: waits half a second (at the app's pace) without blocking, reads the stored session
    // and sets isLoggedIn from it, then isInitialized. Never throws.
    QCoro::Task<> initialize();

    // Where sign-in and sign-out are announced.
    SessionManager& session() const { return *m_session; }

signals:
    void isLoggedInChanged();
    void isInitializedChanged();

private:
    SessionManager* m_session;
    bool m_isLoggedIn = false;
    bool m_isInitialized = false;
};
