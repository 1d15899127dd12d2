#pragma once

#include "viewmodel/project/Project.h"

#include <QList>
#include <QWidget>

class ProjectCard;
class ProjectViewModel;

// A plain grid of project tiles, five to a row, 16 apart, without the create tile; the last row
// ends in flexible space, so its tiles sit at the leading end. No scrolling, padding or background.
class ProjectCardList : public QWidget {
    Q_OBJECT
public:
    // The tiles open projects through projectViewModel (not owned).
    ProjectCardList(
        const QList<Project>& projects, ProjectViewModel& projectViewModel, QWidget* parent = nullptr);

    int columnsPerRow() const { return m_columnsPerRow; }
    // The tiles of each row, in order.
    const QList<QList<ProjectCard*>>& rows() const { return m_rows; }

private:
    const int m_columnsPerRow = 5;
    QList<QList<ProjectCard*>> m_rows;
};
