#pragma once

#include "viewmodel/edit/EditViewModel.h"
#include "viewmodel/edit/PlayViewModel.h"
#include "viewmodel/project/ProjectViewModel.h"

// The process-wide registry of view models: made once, on first use (on the main thread, after the
// application object), and kept until the process ends. Every screen takes its view models from
// here, so they all share the same ones. Making them sends no request and starts no timer.
class ViewModeRegister {
public:
    static ViewModeRegister& shared();

    ViewModeRegister(const ViewModeRegister&) = delete;
    ViewModeRegister& operator=(const ViewModeRegister&) = delete;

    // The sign-in, account and project-list view models come first; they join with the account
    // screens.
    ProjectViewModel& projectViewModel() { return m_projectViewModel; }
    EditViewModel& editViewModel() { return m_editViewModel; }
    PlayViewModel& playViewModel() { return m_playViewModel; }

private:
    ViewModeRegister();

    // Made in this order. The project view model only keeps a pointer to the editing session, and
    // the session to the player, each made after it.
    ProjectViewModel m_projectViewModel;
    EditViewModel m_editViewModel;
    PlayViewModel m_playViewModel;
};
