#include "preview/view/edit/EditView_Previews.h"

#include "view/edit/EditView.h"

#include <QVBoxLayout>

EditView_Previews::EditView_Previews(QWidget* parent)
    : QWidget(parent)
    , m_view(new EditView)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
}
