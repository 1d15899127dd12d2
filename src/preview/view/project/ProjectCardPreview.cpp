#include "preview/view/project/ProjectCardPreview.h"

#include "view/project/ProjectCard.h"
#include "viewmodel/ViewModeRegister.h"

#include <QVBoxLayout>

ProjectCardPreview::ProjectCardPreview(QWidget* parent)
    : QWidget(parent)
    , m_card(new ProjectCard(
          QStringLiteral("proj-001"), QStringLiteral("05-17"), ViewModeRegister::shared().projectViewModel()))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_card);
}
