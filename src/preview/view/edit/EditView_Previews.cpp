#include "preview/view/edit/EditView_Previews.h"

#include "view/edit/EditView.h"
#include "viewmodel/ViewModeRegister.h"

#include <QVBoxLayout>

EditView_Previews::EditView_Previews(QWidget* parent)
    : QWidget(parent)
    , m_view(new EditView(ViewModeRegister::shared().editViewModel(),
          ViewModeRegister::shared().projectViewModel(), ViewModeRegister::shared().playViewModel(),
          ViewModeRegister::shared().profileViewModel()))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
}
