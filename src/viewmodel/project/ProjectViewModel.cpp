#include "viewmodel/project/ProjectViewModel.h"

#include "viewmodel/edit/EditViewModel.h"

ProjectViewModel::ProjectViewModel(EditViewModel* editViewModel, QObject* parent)
    : QObject(parent)
    , m_editViewModel(editViewModel)
{
}

void ProjectViewModel::openProject(const QString& projectId)
{
    m_editViewModel->reset();
    setCurrentProjectId(projectId);
    setIsProjectOpen(true);
}

void ProjectViewModel::closeProject()
{
    m_editViewModel->reset();
    setCurrentProjectId(std::nullopt);
    setIsProjectOpen(false);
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
