#pragma once

#include "client/NetworkClient.h"
#include "client/narvo/NarvoClient.h"
#include "client/zelo/OssClient.h"
#include "client/zelo/ProjectClient.h"
#include "client/zelo/UserClient.h"

// The process-wide registry of backend clients: one transport and, over it, every client, made in
// this order on first use and kept until the process ends. Creating it sends nothing and reads no
// stored setting.
class ServiceRegister {
public:
    static ServiceRegister& shared();

    NetworkClient& networkClient() { return m_networkClient; }
    OssClient& ossClient() { return m_ossClient; }
    UserClient& userClient() { return m_userClient; }
    ProjectClient& projectClient() { return m_projectClient; }
    NarvoClient& narvoClient() { return m_narvoClient; }

private:
    ServiceRegister();

    NetworkClient m_networkClient;
    OssClient m_ossClient;
    UserClient m_userClient;
    ProjectClient m_projectClient;
    NarvoClient m_narvoClient;
};
