/*
 * Builds the six view models over shared services and lets the editing session reach the project
 * and player view models; callOff resets only the editing session.
 */
#include "viewmodel/ViewModeRegister.h"

#include "client/ServiceRegister.h"

// Members are built in declaration order, so the project and edit view models receive addresses of
// members not yet built: they may keep them, but using them here would touch unbuilt objects.
ViewModeRegister::ViewModeRegister(ServiceRegister& clients, SessionManager& session, Sample& sample,
    Rehearsal& rehearsal, Logger& logger, QThreadPool& reads, std::function<bool()> readsClosed)
    : m_loginViewModel(clients.userClient(), session)
    , m_profileViewModel(clients.userClient(), session, clients.pendingLogouts())
    , m_projectListViewModel(clients.projectClient(), session)
    , m_projectViewModel(&m_editViewModel, session, logger)
    , m_editViewModel(EditViewModel::Dependencies {
          .projectViewModel = &m_projectViewModel,
          .playViewModel = &m_playViewModel,
          .sample = &sample,
          .rehearsal = &rehearsal,
          .session = &session,
          .logger = &logger,
      })
    , m_playViewModel(logger, reads, std::move(readsClosed))
{
}

void ViewModeRegister::callOff()
{
    m_editViewModel.reset();
}
