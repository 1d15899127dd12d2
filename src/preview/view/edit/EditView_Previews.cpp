/*
 * Wraps the EditView, built over four of the owner's view models and its still cache, in a layout
 * with no margins, so it fills the preview.
 */
#include "preview/view/edit/EditView_Previews.h"

#include "view/edit/EditView.h"
#include "viewmodel/AppOwner.h"

#include <QVBoxLayout>

EditView_Previews::EditView_Previews(AppOwner& owner, QWidget* parent)
    : QWidget(parent)
    , m_view(new EditView(owner.viewModels().editViewModel(), owner.viewModels().projectViewModel(),
          owner.viewModels().playViewModel(), owner.viewModels().profileViewModel(), owner.stills()))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
}
