#pragma once

#include "client/NetworkClient.h"
#include "client/narvo/NarvoClient.h"
#include "client/zelo/OssClient.h"
#include "support/ScopedPace.h"
#include "support/TestSession.h"
#include "view/edit/EditSessionOver.h"

// Clients whose server is a closed port on 127.0.0.1: nothing leaves the machine.
struct OfflineClients : TestSession {
    NetworkClient api { QStringLiteral("http://127.0.0.1:9"), &session };
    OssClient oss { api, session, {}, QStringLiteral("http://127.0.0.1:9") };
    NarvoClient narvo { api };
};

// The editing screen's view models offline: an addition samples its files, fails to plan and ends
// in the apology. The app runs a hundred times faster than its designed pace meanwhile. Call
// project.openProject(...) before adding media.
struct OfflineEditSession : EditSessionOver<OfflineClients> {
    ScopedPace pace { 0.01 };
};
