/*
 * Builds seven sample projects and hands them to a ProjectCardList over the owner's project view
 * model. The list sits inset inside a scroll area that fills the preview and always shows its
 * vertical bar.
 */
#include "preview/view/project/ProjectCardListPreview.h"

#include "view/project/ProjectCardList.h"
#include "viewmodel/AppOwner.h"
#include "viewmodel/project/Project.h"

#include <QScrollArea>
#include <QVBoxLayout>

namespace {
constexpr int DEFAULT_INSET = 16;
constexpr int PROJECT_COUNT = 7;
constexpr int FIRST_DAY = 17;
} // namespace

ProjectCardListPreview::ProjectCardListPreview(AppOwner& owner, QWidget* parent)
    : QWidget(parent)
{
    QList<Project> projects;
    for (int index = 0; index < PROJECT_COUNT; ++index) {
        // Ids are padded to three digits. Index 0 gives "proj-001" titled "05-17", and index 6
        // gives "proj-007" titled "05-23".
        projects.append(Project(QStringLiteral("proj-%1").arg(index + 1, 3, 10, QLatin1Char('0')),
            QStringLiteral("05-%1").arg(FIRST_DAY + index)));
    }
    m_list = new ProjectCardList(projects, owner.viewModels().projectViewModel());
    auto* padded = new QWidget;
    auto* inset = new QVBoxLayout(padded);
    inset->setContentsMargins(DEFAULT_INSET, DEFAULT_INSET, DEFAULT_INSET, DEFAULT_INSET);
    inset->addWidget(m_list);
    // The stretch holds the list at the top when the view is taller than the list.
    inset->addStretch();
    m_scrollArea = new QScrollArea;
    m_scrollArea->setFrameShape(QFrame::NoFrame);
    m_scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_scrollArea->setWidgetResizable(true);
    m_scrollArea->setWidget(padded);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scrollArea);
}
