#pragma once

#include "client/narvo/ChatResponse.h"
#include "library/Cancellation.h"

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

class NetworkClient;

// The planning service: describes sample frames and chooses and orders clips. Each call is one
// POST through the transport; errors pass through unchanged, and a call whose cancellation is set
// is not sent or is aborted (Cancellation::Cancelled). Virtual so tests can pass fakes.
class NarvoClient {
public:
    explicit NarvoClient(NetworkClient& networkClient);
    virtual ~NarvoClient() = default;

    virtual QCoro::Task<ChatResponse> recoSmpl(QList<QString> images, Cancellation cancellation = {});
    virtual QCoro::Task<ChatResponse> genSteps(QString projId, QString text, Cancellation cancellation = {});
    // Sends exactly what genSteps sends: nothing tells a revision from a first plan.
    virtual QCoro::Task<ChatResponse> botRegenSteps(
        QString projId, QString text, Cancellation cancellation = {});

    NetworkClient& networkClient() const { return m_networkClient; }

private:
    QCoro::Task<ChatResponse> rehearsalStep(QString projId, QString text, Cancellation cancellation);

    NetworkClient& m_networkClient;
};
