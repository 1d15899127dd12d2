#pragma once

#include <QObject>
#include <QString>
#include <optional>

class EditViewModel;

// The open project. Opening and closing first reset the editing session; every assignment of
// either property is announced, also when the value stays the same. Used on the main thread.
class ProjectViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isProjectOpen READ isProjectOpen NOTIFY isProjectOpenChanged)
public:
    // editViewModel: the session to reset (not owned; may still be under construction here).
    explicit ProjectViewModel(EditViewModel* editViewModel, QObject* parent = nullptr);

    const std::optional<QString>& currentProjectId() const { return m_currentProjectId; }
    bool isProjectOpen() const { return m_isProjectOpen; }

    void openProject(const QString& projectId);
    void closeProject();

signals:
    void currentProjectIdChanged();
    void isProjectOpenChanged();

private:
    void setCurrentProjectId(std::optional<QString> projectId);
    void setIsProjectOpen(bool open);

    EditViewModel* m_editViewModel;
    std::optional<QString> m_currentProjectId;
    bool m_isProjectOpen = false;
};
