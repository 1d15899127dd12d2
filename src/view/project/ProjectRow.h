#pragma once

#include "viewmodel/project/Project.h"

#include <QList>
#include <QWidget>
#include <functional>
#include <qcoro/qcorotask.h>

class ProjectCreateCard;
class ProjectCard;
class ProjectViewModel;

// One row of the project grid, 16 apart, only as wide as its tiles. The first row holds the create
// tile and the first columnsPerRow - 1 projects; a further row the projects from startIndex, at
// most columnsPerRow of them. A single click on the create tile starts onCreateProject (a run per
// click, not kept or awaited).
class ProjectRow : public QWidget {
    Q_OBJECT
public:
    using CreateAction = std::function<QCoro::Task<>()>;

    // projects: the whole list, not only this row's share; startIndex is ignored by the first row.
    // The tiles open projects through projectViewModel (not owned).
    ProjectRow(const QList<Project>& projects, int startIndex, int columnsPerRow, bool isFirstRow,
        CreateAction onCreateProject, ProjectViewModel& projectViewModel, QWidget* parent = nullptr);

    // Null in a further row.
    ProjectCreateCard* createCard() const { return m_createCard; }
    const QList<ProjectCard*>& cards() const { return m_cards; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CreateAction m_onCreateProject;
    ProjectCreateCard* m_createCard = nullptr;
    QList<ProjectCard*> m_cards;
    bool m_pressedOnCreate = false;
};
