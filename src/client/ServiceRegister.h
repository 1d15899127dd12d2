#pragma once

#include "client/NetworkClient.h"
#include "client/narvo/NarvoClient.h"
#include "client/zelo/OssClient.h"

// The process-wide registry of backend clients: one transport and, over it, every client.
// Creating it sends nothing.
class ServiceRegister {
public:
    static ServiceRegister& shared();

    NetworkClient& networkClient() { return m_networkClient; }
    OssClient& ossClient() { return m_ossClient; }
    NarvoClient& narvoClient() { return m_narvoClient; }

private:
    ServiceRegister();

    NetworkClient m_networkClient;
    OssClient m_ossClient;
    NarvoClient m_narvoClient;
};
