/*
 * Shows one ProjectCard for "proj-001" titled "05-17", tied to the owner's project view model, in
 * a layout with no margins that fills the preview.
 */
#include "preview/view/project/ProjectCardPreview.h"

#include "view/project/ProjectCard.h"
#include "viewmodel/AppOwner.h"

#include <QVBoxLayout>

ProjectCardPreview::ProjectCardPreview(AppOwner& owner, QWidget* parent)
    : QWidget(parent)
    , m_card(new ProjectCard(
          QStringLiteral("proj-001"), QStringLiteral("05-17"), owner.viewModels().projectViewModel()))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_card);
}
