#pragma once

#include <QObject>
#include <QString>
#include <optional>

class EditViewModel;
class Logger;
class SessionManager;

// The open project. Opening and closing first reset the editing session; every assignment of
// either property is announced, also when the value stays the same, and the id is set before the
// flag rises and cleared before it drops.
//
// The open project belongs to the user who opened it: it is closed when that user signs out, and
// when someone else signs in; signing in again as the same user keeps it. Used on the main thread.
class ProjectViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString currentProjectId READ currentProjectIdText NOTIFY currentProjectIdChanged)
    Q_PROPERTY(bool isProjectOpen READ isProjectOpen NOTIFY isProjectOpenChanged)
public:
    // editViewModel: the session to reset (not owned; may still be under construction here).
    // session: whose user opens projects, read only when a project is opened or someone signs in.
    // logger: where refused ids are logged. Neither is owned; both must outlive the view model.
    ProjectViewModel(
        EditViewModel* editViewModel, SessionManager& session, Logger& logger, QObject* parent = nullptr);

    // None while no project is open.
    const std::optional<QString>& currentProjectId() const { return m_currentProjectId; }
    QString currentProjectIdText() const { return m_currentProjectId.value_or(QString()); }
    bool isProjectOpen() const { return m_isProjectOpen; }

    // Opens the project with the server's id `projectId`. The id names the project's folders, so
    // only a plain name of letters, digits, '-' and '_' is accepted; any other id is refused with
    // an error line in the log and nothing changes.
    void openProject(const QString& projectId);
    void closeProject();

    // Whether `projectId` can name a folder of its own: non-empty, only ASCII letters, digits, '-'
    // and '_'.
    static bool isSafeProjectId(const QString& projectId);

signals:
    void currentProjectIdChanged();
    void isProjectOpenChanged();

private:
    void setCurrentProjectId(std::optional<QString> projectId);
    void setIsProjectOpen(bool open);
    SessionManager& session() const;
    void userDidLogin();

    EditViewModel* m_editViewModel;
    SessionManager* m_session;
    Logger* m_logger;
    std::optional<QString> m_currentProjectId;
    bool m_isProjectOpen = false;
    // The user who opened the current project.
    QString m_ownerUserId;
};
