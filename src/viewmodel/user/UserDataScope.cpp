#include "viewmodel/user/UserDataScope.h"

#include "client/SessionManager.h"

UserDataScope::UserDataScope(SessionManager& session, QObject* parent)
    : QObject(parent)
    , m_session(&session)
{
    connect(&session, &SessionManager::userDidLogout, this, &UserDataScope::release);
    // Signing in again as the same user keeps what is shown; anyone else starts empty.
    connect(&session, &SessionManager::userDidLogin, this, [this] {
        if (m_owner && *m_owner != signedInUserId())
            release();
    });
}

void UserDataScope::claim()
{
    m_owner = signedInUserId();
}

void UserDataScope::release()
{
    m_epoch.advance();
    m_owner.reset();
    emit cleared();
}

QString UserDataScope::signedInUserId() const
{
    return m_session->getUserConfig().userId();
}
