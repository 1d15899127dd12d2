#pragma once

#include "client/MemorySecretStore.h"
#include "client/NetworkClient.h"
#include "client/SessionManager.h"
#include "client/narvo/NarvoClient.h"
#include "client/zelo/OssClient.h"
#include "support/StandinServer.h"
#include "support/TestSession.h"

#include <QSettings>
#include <QTemporaryDir>

// A running stand-in server and, over it, the clients the app would use, on a session of the
// test's own (settings in a temporary folder, secrets in memory). Nobody is signed in yet:
// call server.signIn(session).
struct StandinClients : TestSession {
    StandinServer server;
    NetworkClient api { server.baseUrl(), session };
    OssClient oss { api, session, {}, server.storageEndpoint() };
    NarvoClient narvo { api };
};
