#include "client/zelo/OssClient.h"

// Placeholder until the storage protocol lands: every operation fails.
OssClient::OssClient(NetworkClient& networkClient)
    : m_networkClient(networkClient)
{
}

OssClient::~OssClient() = default;

QCoro::Task<QString> OssClient::pubObject(QString, QByteArray, Progress)
{
    co_return QString();
}

QCoro::Task<bool> OssClient::getObject(QString, QString, Progress)
{
    co_return false;
}

QString OssClient::getObjectUrl(const QString& key)
{
    return key;
}
