#include "preview/view/project/ProjectCardPreview.h"

#include "view/project/ProjectCard.h"

#include <QVBoxLayout>

ProjectCardPreview::ProjectCardPreview(QWidget* parent)
    : QWidget(parent)
    , m_card(new ProjectCard(QStringLiteral("proj-001"), QStringLiteral("05-17")))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_card);
}
