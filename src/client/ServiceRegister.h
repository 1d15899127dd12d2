#pragma once

#include "client/NetworkClient.h"
#include "client/narvo/NarvoClient.h"
#include "client/zelo/OssClient.h"
#include "client/zelo/PendingLogouts.h"
#include "client/zelo/ProjectClient.h"
#include "client/zelo/UserClient.h"

class Logger;
class SessionManager;

// The backend clients: one transport and, over it, every client, made in this order, and the
// sign-outs the server has still to hear. Creating
// it sends nothing and reads no stored setting. The application's owner holds one.
class ServiceRegister {
public:
    // Clients of the API server at `baseURL` and of the object store at `ossEndpoint`, whose
    // session is `session`, logging their business to `bizLog` (neither owned; both must outlive
    // them).
    ServiceRegister(SessionManager& session, Logger& bizLog,
        QString baseURL = NetworkClient::defaultBaseURL(),
        QString ossEndpoint = OssClient::defaultEndpoint());
    ServiceRegister(const ServiceRegister&) = delete;
    ServiceRegister& operator=(const ServiceRegister&) = delete;

    NetworkClient& networkClient() { return m_networkClient; }
    OssClient& ossClient() { return m_ossClient; }
    UserClient& userClient() { return m_userClient; }
    ProjectClient& projectClient() { return m_projectClient; }
    NarvoClient& narvoClient() { return m_narvoClient; }
    PendingLogouts& pendingLogouts() { return m_pendingLogouts; }

private:
    NetworkClient m_networkClient;
    OssClient m_ossClient;
    UserClient m_userClient;
    ProjectClient m_projectClient;
    NarvoClient m_narvoClient;
    PendingLogouts m_pendingLogouts;
};
