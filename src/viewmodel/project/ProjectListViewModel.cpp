/*
 * Loads and creates the signed-in user's projects through the project client as coroutines. Each
 * reply is checked against the user scope's stamp, taken right after claim(). A load is also
 * checked against a screen-showing stamp. A reply whose stamp is stale is dropped without touching
 * any property. createProject awaits getProjectList after a successful create, so the list is
 * reloaded before it ends. The scope's cleared signal runs clear(), which resets every property.
 */
#include "viewmodel/project/ProjectListViewModel.h"

#include "client/SessionManager.h"
#include "client/zelo/ProjectClient.h"
#include "library/Logger.h"
#include "library/Util.h"
#include "viewmodel/user/UserDataScope.h"

#include <QDateTime>
#include <optional>

namespace {
const QString CATEGORY = QStringLiteral("PROJECT");
} // namespace

ProjectListViewModel::ProjectListViewModel(
    ProjectClient& projectClient, SessionManager& session, QObject* parent)
    : QObject(parent)
    , m_projectClient(&projectClient)
    , m_log(&session.bizLog())
    , m_scope(new UserDataScope(session, this))
{
    connect(m_scope, &UserDataScope::cleared, this, &ProjectListViewModel::clear);
}

QCoro::Task<> ProjectListViewModel::getProjectList()
{
    // m_lifetime is never advanced, so this stamp stays current and only the user scope can cancel
    // this load.
    const Epoch::Stamp always = m_lifetime.stamp();
    co_await getProjectList(always);
}

QCoro::Task<> ProjectListViewModel::getProjectList(Epoch::Stamp showing)
{
    // The log outlives this object, which a reply may find gone.
    Logger& log = *m_log;
    setIsLoading(true);
    ProjectClient* client = m_projectClient;
    // claim() comes before stamp(), so the stamp checked after the reply is the one this request
    // started under.
    m_scope->claim();
    const Epoch::Stamp epoch = m_scope->stamp();
    std::optional<ProjectListResponse> reply;
    try {
        const QString deviceId = Util::getDeviceId();
        reply = co_await client->getProjectList(deviceId);
    } catch (...) {
        // Told apart from success below; the transport has logged the cause.
    }
    // Cancelled with its screen, or meant for a user who is gone: nothing of it is shown.
    if (!epoch.isCurrent() || !showing.isCurrent())
        co_return;
    // The stale check above returns before isLoading is lowered; in that case clear() has already
    // lowered it when the scope was cleared.
    if (reply) {
        QList<Project> projects;
        projects.reserve(reply->items.size());
        // Each Project gets a new QUuid, so reloading the same server projects yields records with
        // different ids.
        for (const ProjectItem& item : reply->items)
            projects.append(Project(item.projId, item.name));
        // The list is replaced only here; a failed load keeps the earlier list.
        setProjects(std::move(projects));
        // A successful load clears any earlier LOAD_FAILED or CREATE_FAILED text.
        setFailureText(QString());
    } else {
        log.logError(CATEGORY, QStringLiteral("get project list fail!"));
        setFailureText(LOAD_FAILED);
    }
    setIsLoading(false);
}

QCoro::Task<> ProjectListViewModel::createProject()
{
    // The log outlives this object, which a reply may find gone.
    Logger& log = *m_log;
    setIsLoading(true);
    ProjectClient* client = m_projectClient;
    m_scope->claim();
    const Epoch::Stamp epoch = m_scope->stamp();
    // Only the month and day of the local date are used, so two projects created on one day get
    // the same name.
    const QString name = QDateTime::currentDateTime().toString(QStringLiteral("MM-dd"));
    log.logInfo(CATEGORY, QStringLiteral("create project..."));
    bool created = false;
    try {
        const QString deviceId = Util::getDeviceId();
        co_await client->createProject(deviceId, name);
        created = true;
    } catch (...) {
        // Told apart from success below; the transport has logged the cause.
    }
    // Only the user scope can cancel a create; no showing stamp is involved.
    if (!epoch.isCurrent())
        co_return;
    if (created) {
        log.logInfo(CATEGORY, QStringLiteral("create project success~"));
        // The nested load raises and lowers isLoading and sets its own failure text. Awaiting it
        // keeps this task running until the new list is shown.
        co_await getProjectList();
        // If the user changed during the reload, the nested load has already returned early, and
        // nothing more is touched here.
        if (!epoch.isCurrent())
            co_return;
    } else {
        log.logError(CATEGORY, QStringLiteral("create project fail!"));
        // A failed create leaves the list as it was and does not reload it.
        setFailureText(CREATE_FAILED);
    }
    // This line is also reached after a successful reload, so isLoading is lowered a second time
    // then.
    setIsLoading(false);
}

void ProjectListViewModel::setProjects(QList<Project> projects)
{
    m_projects = std::move(projects);
    emit projectsChanged();
}

void ProjectListViewModel::setIsLoading(bool loading)
{
    m_isLoading = loading;
    emit isLoadingChanged();
}

void ProjectListViewModel::setFailureText(const QString& text)
{
    m_failureText = text;
    emit failureTextChanged();
}

void ProjectListViewModel::clear()
{
    // Runs on the scope's cleared signal and puts every property back to its initial value,
    // announcing each one.
    setProjects({});
    setFailureText(QString());
    setIsLoading(false);
}
