#pragma once

#include "client/zelo/ProjectClient.h"
#include "support/EditSessionOver.h"
#include "support/ScopedPace.h"
#include "support/StandinClients.h"
#include "support/TaskRunner.h"

// The editing screen's view models over a running stand-in server: a user signed in, a project
// made on the server and open. The app runs at `scale` times its designed pace meanwhile.
struct StandinEditSession : EditSessionOver<StandinClients> {
    ScopedPace pace;

    explicit StandinEditSession(double scale = 1.0)
        : pace(scale)
    {
        server.signIn(session);
        ProjectClient projects(api);
        project.openProject(
            TaskRunner::run(projects.createProject(QStringLiteral("dev"), QStringLiteral("06-01"))));
    }
};
