#pragma once

#include "client/NetworkClient.h"
#include "client/narvo/NarvoClient.h"
#include "client/zelo/OssClient.h"
#include "support/TestSession.h"

// Clients whose server is a closed port on 127.0.0.1: nothing leaves the machine.
struct OfflineClients : TestSession {
    NetworkClient api { QStringLiteral("http://127.0.0.1:9"), session };
    OssClient oss { api, session, {}, QStringLiteral("http://127.0.0.1:9") };
    NarvoClient narvo { api };
};
