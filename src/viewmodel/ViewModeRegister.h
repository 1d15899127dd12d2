#pragma once

#include "viewmodel/edit/EditViewModel.h"
#include "viewmodel/edit/PlayViewModel.h"
#include "viewmodel/project/ProjectListViewModel.h"
#include "viewmodel/project/ProjectViewModel.h"
#include "viewmodel/user/LoginViewModel.h"
#include "viewmodel/user/ProfileViewModel.h"

class Logger;
class QThreadPool;
class Rehearsal;
class Sample;
class ServiceRegister;
class SessionManager;

// The view models, made once on the main thread after the application object and held by the
// application's owner, which gives every screen the ones it shows, so they all share the same
// ones. Making them sends no request and starts no timer.
class ViewModeRegister {
public:
    // View models over the given clients, session store, workers and business log, and the pool
    // of the views' light reads (none owned; each must outlive them), whose reads stop once
    // `readsClosed` yields true (the quit).
    ViewModeRegister(ServiceRegister& clients, SessionManager& session, Sample& sample, Rehearsal& rehearsal,
        Logger& logger, QThreadPool& reads, std::function<bool()> readsClosed = {});
    ViewModeRegister(const ViewModeRegister&) = delete;
    ViewModeRegister& operator=(const ViewModeRegister&) = delete;

    LoginViewModel& loginViewModel() { return m_loginViewModel; }
    ProfileViewModel& profileViewModel() { return m_profileViewModel; }
    ProjectListViewModel& projectListViewModel() { return m_projectListViewModel; }
    ProjectViewModel& projectViewModel() { return m_projectViewModel; }
    EditViewModel& editViewModel() { return m_editViewModel; }
    PlayViewModel& playViewModel() { return m_playViewModel; }

    // Calls off what the view models run, as a sign-out does: the editing session's addition or
    // revision starts no further step and posts nothing more.
    void callOff();

private:
    // Made in this order. The project view model only keeps a pointer to the editing session, and
    // the session to the player, each made after it.
    LoginViewModel m_loginViewModel;
    ProfileViewModel m_profileViewModel;
    ProjectListViewModel m_projectListViewModel;
    ProjectViewModel m_projectViewModel;
    EditViewModel m_editViewModel;
    PlayViewModel m_playViewModel;
};
