#include "client/ServiceRegister.h"

ServiceRegister& ServiceRegister::shared()
{
    static ServiceRegister instance;
    return instance;
}

ServiceRegister::ServiceRegister()
    : m_ossClient(m_networkClient)
    , m_userClient(m_networkClient)
    , m_projectClient(m_networkClient)
    , m_narvoClient(m_networkClient)
{
}
