/*
 * Sends each planning request through the shared transport at background priority and decodes the
 * reply as a ChatResponse.
 */
#include "client/narvo/NarvoClient.h"

#include "client/NetworkClient.h"
#include "client/narvo/RecoRequest.h"
#include "client/narvo/StepRequest.h"

// Keeps only a reference, so the transport must outlive this client.
NarvoClient::NarvoClient(NetworkClient& networkClient)
    : m_networkClient(networkClient)
{
}

QCoro::Task<ChatResponse> NarvoClient::recoSmpl(QList<QString> images, Cancellation cancellation)
{
    RecoRequest body { std::move(images) };
    co_return co_await m_networkClient.request<ChatResponse, RecoRequest>(QStringLiteral("/narvo/recoSmpl"),
        body, std::move(cancellation), NetworkClient::Priority::background);
}

QCoro::Task<ChatResponse> NarvoClient::genSteps(QString projId, QString text, Cancellation cancellation)
{
    // First plans and revisions both go to the same rehearsalStep endpoint with the same body.
    co_return co_await rehearsalStep(std::move(projId), std::move(text), std::move(cancellation));
}

QCoro::Task<ChatResponse> NarvoClient::rehearsalStep(QString projId, QString text, Cancellation cancellation)
{
    StepRequest body { std::move(projId), std::move(text) };
    // Uses the same background priority as recoSmpl.
    co_return co_await m_networkClient.request<ChatResponse, StepRequest>(
        QStringLiteral("/narvo/rehearsalStep"), body, std::move(cancellation),
        NetworkClient::Priority::background);
}

QCoro::Task<ChatResponse> NarvoClient::botRegenSteps(QString projId, QString text, Cancellation cancellation)
{
    // Identical to genSteps; because both are virtual, a test fake can still tell them apart.
    co_return co_await rehearsalStep(std::move(projId), std::move(text), std::move(cancellation));
}
