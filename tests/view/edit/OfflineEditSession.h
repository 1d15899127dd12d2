#pragma once

#include "client/NetworkClient.h"
#include "client/narvo/NarvoClient.h"
#include "client/zelo/OssClient.h"
#include "client/zelo/UserClient.h"
#include "library/Logger.h"
#include "service/edit/Rehearsal.h"
#include "service/edit/fit/Fit.h"
#include "service/edit/sample/Sample.h"
#include "support/TestSession.h"
#include "viewmodel/edit/EditViewModel.h"
#include "viewmodel/edit/PlayViewModel.h"
#include "viewmodel/project/ProjectViewModel.h"
#include "viewmodel/user/ProfileViewModel.h"

#include <QDateTime>

// The view models of the editing screen (and its account sheet) over workers whose server is a closed port on
// 127.0.0.1: an addition samples its files, fails to plan and ends in the apology, and nothing
// leaves the machine. The reveal queue runs a hundred times faster than real time. Call
// project.openProject(...) before adding media.
struct OfflineEditSession : TestSession {
    QString documents = dir.filePath(QStringLiteral("Documents"));
    NetworkClient api { QStringLiteral("http://127.0.0.1:9"), &session };
    OssClient oss { api, session, {}, QStringLiteral("http://127.0.0.1:9") };
    NarvoClient narvo { api };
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

    OfflineEditSession() { edit.setTimeScale(0.01); }
};
