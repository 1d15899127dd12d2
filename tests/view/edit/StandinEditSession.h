#pragma once

#include "client/zelo/ProjectClient.h"
#include "client/zelo/UserClient.h"
#include "library/Logger.h"
#include "service/edit/Rehearsal.h"
#include "service/edit/fit/Fit.h"
#include "service/edit/sample/Sample.h"
#include "support/StandinClients.h"
#include "support/TaskRunner.h"
#include "viewmodel/edit/EditViewModel.h"
#include "viewmodel/edit/PlayViewModel.h"
#include "viewmodel/project/ProjectViewModel.h"
#include "viewmodel/user/ProfileViewModel.h"

#include <QDateTime>

// The view models of the editing screen over the real workers and a running stand-in server: a
// user signed in, a project made on the server and open. Sample frames, fitted clips and movies
// go under the fixture's own folder. `timeScale` speeds up the reveal queue.
struct StandinEditSession : StandinClients {
    QString documents = dir.filePath(QStringLiteral("Documents"));
    Logger logger { Logger::LogType::biz, documents };
    Sample sample { oss, narvo, documents, logger };
    Fit fit { documents, logger };
    Rehearsal rehearsal { narvo, fit, dir.filePath(QStringLiteral("Videos")), logger,
        [] { return QDateTime::currentDateTime(); } };
    PlayViewModel player { &logger };
    EditViewModel edit { { .projectViewModel = &project,
        .playViewModel = &player,
        .sample = &sample,
        .rehearsal = &rehearsal,
        .session = &session,
        .logger = &logger } };
    ProjectViewModel project { &edit, &session, &logger };
    UserClient users { api };
    ProfileViewModel profile { &users, &session };

    explicit StandinEditSession(double timeScale = 1.0)
    {
        server.signIn(session);
        ProjectClient projects(api);
        project.openProject(
            TaskRunner::run(projects.createProject(QStringLiteral("dev"), QStringLiteral("06-01"))));
        edit.setTimeScale(timeScale);
    }
};
