/*
 * Tracks which project is open and which user opened it, and resets the edit view model on every
 * open and close. Signing out always closes the project. Signing in closes it only when the new
 * user id differs from the one recorded at opening.
 */
#include "viewmodel/project/ProjectViewModel.h"

#include "client/SessionManager.h"
#include "library/Logger.h"
#include "viewmodel/edit/EditViewModel.h"

ProjectViewModel::ProjectViewModel(
    EditViewModel* editViewModel, SessionManager& session, Logger& logger, QObject* parent)
    : QObject(parent)
    , m_editViewModel(editViewModel)
    , m_session(&session)
    , m_logger(&logger)
{
    // Nothing of one user's work may show for the next.
    connect(&session, &SessionManager::userDidLogout, this, &ProjectViewModel::closeProject);
    // This goes through userDidLogin instead of closing directly, so the same user signing in
    // again keeps the project open.
    connect(&session, &SessionManager::userDidLogin, this, &ProjectViewModel::userDidLogin);
}

SessionManager& ProjectViewModel::session() const
{
    return *m_session;
}

bool ProjectViewModel::isSafeProjectId(const QString& projectId)
{
    if (projectId.isEmpty())
        return false;
    // Checks each UTF-16 code unit against ASCII ranges, so non-ASCII letters, '/' and '.' are
    // refused; for example "a-1_B" passes and "../x" fails.
    for (const QChar c : projectId) {
        const char16_t u = c.unicode();
        const bool letter = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
        const bool digit = u >= '0' && u <= '9';
        if (!letter && !digit && u != '-' && u != '_')
            return false;
    }
    return true;
}

void ProjectViewModel::openProject(const QString& projectId)
{
    if (!isSafeProjectId(projectId)) {
        Logger& logger = *m_logger;
        logger.logError(QStringLiteral("PROJECT"),
            QStringLiteral("open project fail! the project id is not a plain name of letters, digits, "
                           "'-' and '_'"));
        return;
    }
    // The reset comes before the property changes, so listeners already see an empty editing
    // session when the new id is announced.
    m_editViewModel->reset();
    // Recorded so userDidLogin can compare it with whoever signs in next.
    m_ownerUserId = session().getUserConfig().userId();
    setCurrentProjectId(projectId);
    setIsProjectOpen(true);
}

void ProjectViewModel::closeProject()
{
    m_editViewModel->reset();
    m_ownerUserId.clear();
    setCurrentProjectId(std::nullopt);
    setIsProjectOpen(false);
}

void ProjectViewModel::userDidLogin()
{
    if (m_isProjectOpen && session().getUserConfig().userId() != m_ownerUserId)
        closeProject();
}

void ProjectViewModel::setCurrentProjectId(std::optional<QString> projectId)
{
    m_currentProjectId = std::move(projectId);
    emit currentProjectIdChanged();
}

void ProjectViewModel::setIsProjectOpen(bool open)
{
    m_isProjectOpen = open;
    emit isProjectOpenChanged();
}
