#pragma once

#include <QByteArray>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>

class NetworkClient;

// The door to object storage: uploads bytes under the workspace prefix with temporary credentials
// from the API server (cached per user), builds a readable address for a stored object, and
// downloads an object into a file. Never throws: failure is an empty key or false, and the cause
// is printed. Virtual so tests can pass fakes.
class OssClient {
public:
    using Progress = std::function<void(double)>;

    explicit OssClient(NetworkClient& networkClient);
    virtual ~OssClient();

    // Yields the full key (workspace prefix + "/" + key), or "" on any failure.
    virtual QCoro::Task<QString> pubObject(QString key, QByteArray data, Progress onProgress = {});
    // Yields true when the object was written whole to filePath.
    virtual QCoro::Task<bool> getObject(QString key, QString filePath, Progress onProgress = {});
    // A readable address of the object with this full key (as pubObject returned it).
    virtual QString getObjectUrl(const QString& key);

protected:
    NetworkClient& m_networkClient;
};
