#include "app/AppState.h"

#include "client/SessionManager.h"
#include "library/Logger.h"
#include "library/Pace.h"

#include <QPointer>

AppState::AppState(SessionManager& session, QObject* parent)
    : QObject(parent)
    , m_session(&session)
{
}

void AppState::setIsLoggedIn(bool loggedIn)
{
    m_isLoggedIn = loggedIn;
    emit isLoggedInChanged();
}

void AppState::setIsInitialized(bool initialized)
{
    m_isInitialized = initialized;
    emit isInitializedChanged();
}

QCoro::Task<> AppState::initialize()
{
    QPointer self(this);
    // The spinner stays at least the half second.
    co_await Pace::wait(0.5);
    if (!self)
        co_return;
    SessionManager& session = *m_session;
    try {
        co_await session.loadSecrets();
    } catch (const std::exception& e) {
        // Without the token the session counts as signed out; the user signs in again.
        session.clientLog().logError(QStringLiteral("SESSION"),
            QStringLiteral("could not read the session token: ") + QString::fromUtf8(e.what()));
    }
    if (!self)
        co_return;
    setIsLoggedIn(session.isLoggedIn());
    setIsInitialized(true);
}
