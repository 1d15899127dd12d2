/*
 * Lays project tiles out as a column of horizontal rows, m_columnsPerRow tiles to a row, and
 * records each row's tiles in m_rows. The grid is built once in the constructor and has no way to
 * take another list.
 */
#include "view/project/ProjectCardList.h"

#include "view/project/ProjectCard.h"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <algorithm>

ProjectCardList::ProjectCardList(
    const QList<Project>& projects, ProjectViewModel& projectViewModel, QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    const qsizetype count = projects.size();
    // Also an empty list has one (empty) row.
    const qsizetype last = count == 0 ? 0 : (count - 1) / m_columnsPerRow;
    for (qsizetype r = 0; r <= last; ++r) {
        auto* row = new QHBoxLayout;
        row->setSpacing(16);
        QList<ProjectCard*> cards;
        const qsizetype end = std::min<qsizetype>((r + 1) * m_columnsPerRow, count);
        for (qsizetype p = r * m_columnsPerRow; p < end; ++p) {
            const Project& project = projects[p];
            auto* card = new ProjectCard(project.projId(), project.projTitle(), projectViewModel, this);
            cards.append(card);
            row->addWidget(card);
        }
        // Only the last row gets flexible space, which keeps a short final row at the leading end.
        if (r == last)
            row->addStretch(1);
        else
            row->setAlignment(Qt::AlignLeft);
        column->addLayout(row);
        m_rows.append(cards);
    }
}
