#pragma once

#include "library/Epoch.h"
#include "viewmodel/project/Project.h"

#include <QList>
#include <QObject>
#include <qcoro/qcorotask.h>

class ProjectClient;
class Logger;
class SessionManager;
class UserDataScope;

// The signed-in user's projects as the project list shows them: loads them from the server and
// creates a new one named after today's date. Failures end in a log line and a failure text for the
// screen, and leave the list as it was; the next successful load clears the text. The list is
// emptied when the user signs out or someone else signs in, and a reply meant for the earlier user
// is dropped. Every assignment of a property is announced, also when the value stays the same.
// Used on the main thread.
class ProjectListViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<Project> projects READ projects NOTIFY projectsChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(QString failureText READ failureText NOTIFY failureTextChanged)
public:
    static inline const QString LOAD_FAILED = QStringLiteral("项目列表加载失败，请稍后重试");
    static inline const QString CREATE_FAILED = QStringLiteral("创建项目失败，请稍后重试");

    // Over `projectClient`, for whoever `session` says is signed in; neither is owned, both must
    // outlive it.
    ProjectListViewModel(ProjectClient& projectClient, SessionManager& session, QObject* parent = nullptr);

    // In the order of the server's last successful reply.
    const QList<Project>& projects() const { return m_projects; }
    bool isLoading() const { return m_isLoading; }
    // LOAD_FAILED or CREATE_FAILED after the last failure, until a load succeeds; else empty.
    const QString& failureText() const { return m_failureText; }

    // Loads the list and shows it. Never throws.
    QCoro::Task<> getProjectList();
    // The same for a screen's showing: once `showing` is stale (the screen was hidden or went
    // away), the load is cancelled: its reply is dropped and the list, the failure text and the
    // busy flag are left as they are.
    QCoro::Task<> getProjectList(Epoch::Stamp showing);
    // Creates a project named "MM-dd" after the local date, then loads the list again; the new
    // project is not opened. Never throws.
    QCoro::Task<> createProject();

signals:
    void projectsChanged();
    void isLoadingChanged();
    void failureTextChanged();

private:
    void setProjects(QList<Project> projects);
    void setIsLoading(bool loading);
    void setFailureText(const QString& text);
    void clear();

    ProjectClient* m_projectClient;
    Logger* m_log;
    UserDataScope* m_scope;
    QList<Project> m_projects;
    bool m_isLoading = false;
    QString m_failureText;
    // Never advanced: the loads of the view model's own run as long as it lives.
    Epoch m_lifetime;
};
