#include "preview/view/project/ProjectListViewPreview.h"

#include "view/project/ProjectListView.h"
#include "viewmodel/ViewModeRegister.h"

#include <QVBoxLayout>

ProjectListViewPreview::ProjectListViewPreview(QWidget* parent)
    : QWidget(parent)
    , m_view(new ProjectListView(ViewModeRegister::shared().projectListViewModel(),
          ViewModeRegister::shared().projectViewModel(), ViewModeRegister::shared().profileViewModel()))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
}
