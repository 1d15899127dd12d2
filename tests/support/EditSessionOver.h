#pragma once

#include "client/zelo/PendingLogouts.h"
#include "client/zelo/UserClient.h"
#include "library/Logger.h"
#include "media/budget/MediaPool.h"
#include "service/edit/Rehearsal.h"
#include "service/edit/StillCache.h"
#include "service/edit/fit/Fit.h"
#include "service/edit/sample/Sample.h"
#include "support/EditViewModels.h"
#include "viewmodel/user/ProfileViewModel.h"

#include <QDateTime>

// The view models of the editing screen (and its account sheet) over the real workers, on top of
// `Clients`, which gives the fixture's folder `dir`, the session store `session` and the clients
// `api`, `oss` and `narvo`; `stills` is the still cache the screens draw from. Sample frames,
// fitted clips and movies go under the fixture's folder.
template <typename Clients> struct EditSessionOver : Clients {
    QString documents = this->dir.filePath(QStringLiteral("Documents"));
    Logger logger { Logger::LogType::biz, documents };
    MediaPool media;
    StillCache stills;
    Sample sample { media, this->oss, this->narvo, documents, logger };
    Fit fit { media, documents, logger };
    Rehearsal rehearsal { media, this->narvo, fit, this->dir.filePath(QStringLiteral("Videos")), logger,
        [] { return QDateTime::currentDateTime(); } };
    EditViewModels models { this->session, sample, rehearsal, logger };
    PlayViewModel& player = models.player;
    EditViewModel& edit = models.edit;
    ProjectViewModel& project = models.project;
    UserClient users { this->api };
    PendingLogouts logouts { users, this->secrets, logger };
    ProfileViewModel profile { users, this->session, logouts };
};
