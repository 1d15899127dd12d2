#pragma once

#include "view/project/ProjectRow.h"

#include <QList>
#include <QWidget>

class ProjectViewModel;
class QVBoxLayout;

// The project grid: an empty band 80 high, then the rows, 16 apart, aligned at their leading
// edges and centred as a block in the width offered. The first row starts with the create tile;
// columnsPerRow (5) tiles make a full row.
class CombinedProjectList : public QWidget {
    Q_OBJECT
public:
    // The tiles open projects through projectViewModel (not owned).
    CombinedProjectList(const QList<Project>& projects, ProjectRow::CreateAction onCreateProject,
        ProjectViewModel& projectViewModel, QWidget* parent = nullptr);

    // Lays the grid out again for another list.
    void setProjects(const QList<Project>& projects);

    int columnsPerRow() const { return m_columnsPerRow; }
    // The projects that do not fit into the first row, and the rows after the first.
    qsizetype remainingProjectsCount() const;
    qsizetype remainingRows() const;
    // Row 0 is the first row.
    const QList<ProjectRow*>& rows() const { return m_rows; }

private:
    void build();

    QList<Project> m_projects;
    ProjectRow::CreateAction m_onCreateProject;
    ProjectViewModel& m_projectViewModel;
    const int m_columnsPerRow = 5;
    QVBoxLayout* m_column;
    QList<ProjectRow*> m_rows;
};
