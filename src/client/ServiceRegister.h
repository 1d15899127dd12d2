#pragma once

#include "client/NetworkClient.h"
#include "client/narvo/NarvoClient.h"
#include "client/zelo/OssClient.h"
#include "client/zelo/ProjectClient.h"
#include "client/zelo/UserClient.h"

class SessionManager;

// The backend clients: one transport and, over it, every client, made in this order. Creating
// it sends nothing and reads no stored setting. The application's owner holds one.
class ServiceRegister {
public:
    // The application owner's clients.
    static ServiceRegister& shared();

    // Clients of the API server at `baseURL` and of the object store at `ossEndpoint`, whose
    // session is `session` (not owned; it must outlive them).
    ServiceRegister(SessionManager& session, QString baseURL = NetworkClient::defaultBaseURL(),
        QString ossEndpoint = OssClient::defaultEndpoint());
    ServiceRegister(const ServiceRegister&) = delete;
    ServiceRegister& operator=(const ServiceRegister&) = delete;

    NetworkClient& networkClient() { return m_networkClient; }
    OssClient& ossClient() { return m_ossClient; }
    UserClient& userClient() { return m_userClient; }
    ProjectClient& projectClient() { return m_projectClient; }
    NarvoClient& narvoClient() { return m_narvoClient; }

private:
    NetworkClient m_networkClient;
    OssClient m_ossClient;
    UserClient m_userClient;
    ProjectClient m_projectClient;
    NarvoClient m_narvoClient;
};
