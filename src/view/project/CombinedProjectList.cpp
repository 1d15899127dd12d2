/*
 * Builds the project grid as a column of ProjectRow widgets, centred as a block, with an 80-high
 * band above it and stretch below. The constructor and setProjects both end in build, which throws
 * the old rows away and makes them again from m_projects. There is a first row with the create
 * tile, then as many further rows as remainingRows gives. remainingProjectsCount and remainingRows
 * are computed from m_projects and m_columnsPerRow, so they always match the rows the last build
 * made.
 */
#include "view/project/CombinedProjectList.h"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <algorithm>

CombinedProjectList::CombinedProjectList(const QList<Project>& projects,
    ProjectRow::CreateAction onCreateProject, ProjectViewModel& projectViewModel, QWidget* parent)
    : QWidget(parent)
    , m_projects(projects)
    , m_onCreateProject(std::move(onCreateProject))
    , m_projectViewModel(projectViewModel)
    , m_column(new QVBoxLayout)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addSpacing(80);
    // The block of rows sits centred in the width; its rows start at its leading edge.
    auto* centred = new QHBoxLayout;
    centred->addStretch(1);
    m_column->setSpacing(16);
    m_column->setContentsMargins(0, 0, 0, 0);
    centred->addLayout(m_column);
    centred->addStretch(1);
    layout->addLayout(centred);
    layout->addStretch(1);
    build();
}

void CombinedProjectList::setProjects(const QList<Project>& projects)
{
    m_projects = projects;
    build();
}

qsizetype CombinedProjectList::remainingProjectsCount() const
{
    // The create tile takes one slot of the first row, so that row holds columnsPerRow - 1
    // projects. With 5 columns, 12 projects leave 12 - 4 = 8, and 3 projects give max(0, -1) = 0.
    return std::max<qsizetype>(0, m_projects.size() - (m_columnsPerRow - 1));
}

qsizetype CombinedProjectList::remainingRows() const
{
    const qsizetype remaining = remainingProjectsCount();
    // Rounds up: 8 remaining projects give (8 + 4) / 5 = 2 further rows, and 5 give 1.
    return remaining == 0 ? 0 : (remaining + m_columnsPerRow - 1) / m_columnsPerRow;
}

void CombinedProjectList::build()
{
    for (ProjectRow* row : std::as_const(m_rows)) {
        m_column->removeWidget(row);
        // A tile of this row may be the one whose click led here.
        row->hide();
        // Destruction waits for the event loop, so a click handler still running in one of this
        // row's tiles returns into a live widget.
        row->deleteLater();
    }
    m_rows.clear();
    m_rows.append(
        new ProjectRow(m_projects, 0, m_columnsPerRow, true, m_onCreateProject, m_projectViewModel, this));
    const qsizetype further = remainingRows();
    for (qsizetype i = 0; i < further; ++i) {
        // Further rows follow the first row's columnsPerRow - 1 projects. With 5 columns, further
        // row 0 starts at project 4 and row 1 at project 9.
        const int startIndex = int((m_columnsPerRow - 1) + i * m_columnsPerRow);
        m_rows.append(new ProjectRow(
            m_projects, startIndex, m_columnsPerRow, false, m_onCreateProject, m_projectViewModel, this));
    }
    // Left alignment keeps each fixed-size row at its own width and leading edge, so a short last
    // row does not spread out.
    for (ProjectRow* row : std::as_const(m_rows))
        m_column->addWidget(row, 0, Qt::AlignLeft);
}
