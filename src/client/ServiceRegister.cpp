#include "client/ServiceRegister.h"

#include "library/Reachable.h"

ServiceRegister& ServiceRegister::shared()
{
    return Reachable<ServiceRegister>::get();
}

ServiceRegister::ServiceRegister(SessionManager& session, QString baseURL, QString ossEndpoint)
    : m_networkClient(std::move(baseURL), session)
    , m_ossClient(m_networkClient, session, {}, std::move(ossEndpoint))
    , m_userClient(m_networkClient)
    , m_projectClient(m_networkClient)
    , m_narvoClient(m_networkClient)
{
}
