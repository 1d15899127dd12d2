#pragma once

#include "client/zelo/ProjectListResponse.h"

#include <QString>
#include <qcoro/qcorotask.h>

class NetworkClient;

// The project calls: creating a project and listing the projects of a device. Each is one POST
// through the transport; errors pass through unchanged. Virtual so tests and view models can pass
// fakes.
class ProjectClient {
public:
    explicit ProjectClient(NetworkClient& networkClient);
    virtual ~ProjectClient() = default;

    // Yields the new project's id.
    virtual QCoro::Task<QString> createProject(QString deviceId, QString name);
    virtual QCoro::Task<ProjectListResponse> getProjectList(QString deviceId);

    NetworkClient& networkClient() const { return m_networkClient; }

private:
    NetworkClient& m_networkClient;
};
