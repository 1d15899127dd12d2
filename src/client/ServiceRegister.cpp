/*
 * Builds every backend client over one shared transport.
 */
#include "client/ServiceRegister.h"

#include "client/SessionManager.h"

// Members are built in declaration order, so the transport exists before each client takes a
// reference to it.
ServiceRegister::ServiceRegister(
    SessionManager& session, Logger& bizLog, QString baseURL, QString ossEndpoint)
    : m_networkClient(std::move(baseURL), session)
    , m_ossClient(m_networkClient, session, {}, std::move(ossEndpoint))
    , m_userClient(m_networkClient)
    , m_projectClient(m_networkClient)
    , m_narvoClient(m_networkClient)
    , m_pendingLogouts(m_userClient, session.secretStore(), bizLog)
{
}
