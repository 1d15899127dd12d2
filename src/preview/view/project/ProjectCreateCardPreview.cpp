/*
 * Shows one ProjectCreateCard in a layout with no margins, with no view model and no sample data.
 */
#include "preview/view/project/ProjectCreateCardPreview.h"

#include "view/project/ProjectCreateCard.h"

#include <QVBoxLayout>

ProjectCreateCardPreview::ProjectCreateCardPreview(QWidget* parent)
    : QWidget(parent)
    , m_card(new ProjectCreateCard)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_card);
}
