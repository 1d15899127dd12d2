/*
 * Wraps the ProjectListView, built over the owner's project-list, project and profile view models,
 * in a layout with no margins, so it fills the preview.
 */
#include "preview/view/project/ProjectListViewPreview.h"

#include "view/project/ProjectListView.h"
#include "viewmodel/AppOwner.h"

#include <QVBoxLayout>

ProjectListViewPreview::ProjectListViewPreview(AppOwner& owner, QWidget* parent)
    : QWidget(parent)
    , m_view(new ProjectListView(owner.viewModels().projectListViewModel(),
          owner.viewModels().projectViewModel(), owner.viewModels().profileViewModel()))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
}
