#pragma once

#include "library/Logger.h"
#include "service/edit/Rehearsal.h"
#include "service/edit/sample/Sample.h"
#include "viewmodel/edit/EditViewModel.h"
#include "viewmodel/edit/PlayViewModel.h"
#include "viewmodel/project/ProjectViewModel.h"

#include <QThreadPool>

// The editing screen's view models wired as the registry wires them, over the given session store
// and workers (none owned; each must outlive them); the player opens its movies on a pool of its
// own.
struct EditViewModels {
    EditViewModels(SessionManager& session, Sample& sample, Rehearsal& rehearsal, Logger& logger)
        : player(logger, reads)
        , edit(EditViewModel::Dependencies {
              .projectViewModel = &project,
              .playViewModel = &player,
              .sample = &sample,
              .rehearsal = &rehearsal,
              .session = &session,
              .logger = &logger,
          })
        , project(&edit, session, logger)
    {
    }
    EditViewModels(const EditViewModels&) = delete;
    EditViewModels& operator=(const EditViewModels&) = delete;

    QThreadPool reads;
    PlayViewModel player;
    EditViewModel edit;
    ProjectViewModel project;
};
