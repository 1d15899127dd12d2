#pragma once

#include "client/zelo/ProjectClient.h"
#include "support/StandinClients.h"
#include "support/TaskRunner.h"
#include "view/edit/EditSessionOver.h"

// The editing screen's view models over a running stand-in server: a user signed in, a project
// made on the server and open. `timeScale` speeds up the reveal queue.
struct StandinEditSession : EditSessionOver<StandinClients> {
    explicit StandinEditSession(double timeScale = 1.0)
    {
        server.signIn(session);
        ProjectClient projects(api);
        project.openProject(
            TaskRunner::run(projects.createProject(QStringLiteral("dev"), QStringLiteral("06-01"))));
        edit.setTimeScale(timeScale);
    }
};
