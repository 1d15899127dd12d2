/*
 * Each call builds its request body from the arguments, posts it through the network client to a
 * fixed path and yields the decoded reply.
 */
#include "client/zelo/ProjectClient.h"

#include "client/NetworkClient.h"
#include "client/zelo/CreateProjectRequest.h"
#include "client/zelo/CreateProjectResponse.h"
#include "client/zelo/ProjectListRequest.h"

ProjectClient::ProjectClient(NetworkClient& networkClient)
    : m_networkClient(networkClient)
{
}

QCoro::Task<QString> ProjectClient::createProject(QString deviceId, QString name)
{
    CreateProjectRequest body { std::move(deviceId), std::move(name) };
    const auto reply = co_await m_networkClient.request<CreateProjectResponse, CreateProjectRequest>(
        QStringLiteral("/project/create"), body);
    // Only projId of the create reply reaches the caller.
    co_return reply.projId;
}

QCoro::Task<ProjectListResponse> ProjectClient::getProjectList(QString deviceId)
{
    ProjectListRequest body { std::move(deviceId) };
    // The list reply is yielded as decoded, with items and total untouched.
    co_return co_await m_networkClient.request<ProjectListResponse, ProjectListRequest>(
        QStringLiteral("/project/list"), body);
}
