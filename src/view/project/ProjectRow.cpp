/*
 * Builds one fixed-size row of tiles and turns a click on its create tile into a detached run of
 * the create action. The constructor chooses the row's slice of the project list. The event filter
 * follows the create tile's presses and releases through m_pressedOnCreate. Each completed click
 * passes a copy of the action to runDetached, whose coroutine catches and logs any exception, so
 * none escapes a task that nobody awaits.
 */
#include "view/project/ProjectRow.h"

#include "view/project/ProjectCard.h"
#include "view/project/ProjectCreateCard.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <algorithm>
#include <exception>

namespace {
// A click's run outlives the row and nobody awaits it: it must end here whatever happens.
QCoro::Task<> runDetached(ProjectRow::CreateAction action)
{
    // The action is a by-value parameter, so the coroutine frame keeps its own copy even after the
    // row has been deleted.
    try {
        QCoro::Task<> run = action();
        co_await std::move(run);
    } catch (const std::exception& e) {
        qWarning("project creation failed: %s", e.what());
    } catch (...) {
        qWarning("project creation failed");
    }
}
} // namespace

ProjectRow::ProjectRow(const QList<Project>& projects, int startIndex, int columnsPerRow, bool isFirstRow,
    CreateAction onCreateProject, ProjectViewModel& projectViewModel, QWidget* parent)
    : QWidget(parent)
    , m_onCreateProject(std::move(onCreateProject))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    // The row takes exactly its tiles' size, which the grid's leading-edge alignment relies on.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    const qsizetype count = projects.size();
    qsizetype from = startIndex;
    // A further row with startIndex 4 and 7 projects shows projects 4 to 6, because to = min(9,
    // 7).
    qsizetype to = std::min<qsizetype>(startIndex + columnsPerRow, count);
    if (isFirstRow) {
        m_createCard = new ProjectCreateCard(this);
        m_createCard->installEventFilter(this);
        layout->addWidget(m_createCard);
        // With 5 columns and 7 projects, the first row shows the create tile and then projects 0
        // to 3.
        from = 0;
        to = std::min<qsizetype>(columnsPerRow - 1, count);
    }
    for (qsizetype i = from; i < to; ++i) {
        auto* card = new ProjectCard(projects[i].projId(), projects[i].projTitle(), projectViewModel, this);
        m_cards.append(card);
        layout->addWidget(card);
    }
}

bool ProjectRow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_createCard)
        return QWidget::eventFilter(watched, event);
    // One click is a press and a release on the tile; a double click is two of them.
    const auto* mouse = static_cast<QMouseEvent*>(event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        // A press with any other button clears the flag, so a right press followed by a left
        // release starts nothing. The second press of a double click arrives as a double-click
        // event and counts as a press.
        m_pressedOnCreate = mouse->button() == Qt::LeftButton;
        return true;
    case QEvent::MouseButtonRelease:
        if (m_pressedOnCreate && mouse->button() == Qt::LeftButton
            && m_createCard->rect().contains(mouse->position().toPoint())) {
            m_pressedOnCreate = false;
            if (m_onCreateProject)
                runDetached(m_onCreateProject);
            return true;
        }
        m_pressedOnCreate = false;
        // Every press and release on the create tile is consumed here, so the tile itself never
        // receives them.
        return true;
    default:
        return QWidget::eventFilter(watched, event);
    }
}
