#pragma once

#include "viewmodel/project/Project.h"

#include <QList>
#include <QObject>
#include <qcoro/qcorotask.h>

class ProjectClient;
class SessionManager;
class UserDataScope;

// The signed-in user's projects as the project list shows them: loads them from the server and
// creates a new one named after today's date. Failures end in a log line and leave the list as it
// was. The list is emptied when the user signs out or someone else signs in, and a reply meant for
// the earlier user is dropped. Every assignment of a property is announced, also when the value
// stays the same. Used on the main thread.
class ProjectListViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<Project> projects READ projects NOTIFY projectsChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
public:
    // projectClient: by default the registry's; session: who is signed in, by default
    // SessionManager::shared(). Neither is owned.
    explicit ProjectListViewModel(
        ProjectClient* projectClient = nullptr, SessionManager* session = nullptr, QObject* parent = nullptr);

    // In the order of the server's last successful reply.
    const QList<Project>& projects() const { return m_projects; }
    bool isLoading() const { return m_isLoading; }

    // Loads the list and shows it. Never throws.
    QCoro::Task<> getProjectList();
    // Creates a project named "MM-dd" after the local date, then loads the list again; the new
    // project is not opened. Never throws.
    QCoro::Task<> createProject();

signals:
    void projectsChanged();
    void isLoadingChanged();

private:
    void setProjects(QList<Project> projects);
    void setIsLoading(bool loading);
    void clear();

    ProjectClient* m_projectClient;
    UserDataScope* m_scope;
    QList<Project> m_projects;
    bool m_isLoading = false;
};
