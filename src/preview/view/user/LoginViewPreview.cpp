#include "preview/view/user/LoginViewPreview.h"

#include "view/user/LoginView.h"
#include "viewmodel/ViewModeRegister.h"

#include <QVBoxLayout>

LoginViewPreview::LoginViewPreview(QWidget* parent)
    : QWidget(parent)
    , m_view(new LoginView(ViewModeRegister::shared().loginViewModel()))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
}
