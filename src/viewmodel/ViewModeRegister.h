#pragma once

#include "viewmodel/edit/EditViewModel.h"
#include "viewmodel/edit/PlayViewModel.h"
#include "viewmodel/project/ProjectListViewModel.h"
#include "viewmodel/project/ProjectViewModel.h"
#include "viewmodel/user/LoginViewModel.h"
#include "viewmodel/user/ProfileViewModel.h"

// The process-wide registry of view models: made once, on first use (on the main thread, after the
// application object), and kept until the process ends. Every screen takes its view models from
// here, so they all share the same ones. Making them sends no request and starts no timer.
class ViewModeRegister {
public:
    static ViewModeRegister& shared();

    ViewModeRegister(const ViewModeRegister&) = delete;
    ViewModeRegister& operator=(const ViewModeRegister&) = delete;

    LoginViewModel& loginViewModel() { return m_loginViewModel; }
    ProfileViewModel& profileViewModel() { return m_profileViewModel; }
    ProjectListViewModel& projectListViewModel() { return m_projectListViewModel; }
    ProjectViewModel& projectViewModel() { return m_projectViewModel; }
    EditViewModel& editViewModel() { return m_editViewModel; }
    PlayViewModel& playViewModel() { return m_playViewModel; }

private:
    ViewModeRegister();

    // Made in this order; the sign-in view model's first use of the client registry makes it. The
    // project view model only keeps a pointer to the editing session, and the session to the
    // player, each made after it.
    LoginViewModel m_loginViewModel;
    ProfileViewModel m_profileViewModel;
    ProjectListViewModel m_projectListViewModel;
    ProjectViewModel m_projectViewModel;
    EditViewModel m_editViewModel;
    PlayViewModel m_playViewModel;
};
