#include "preview/view/user/LoginViewPreview.h"

#include "view/user/LoginView.h"

#include <QVBoxLayout>

LoginViewPreview::LoginViewPreview(QWidget* parent)
    : QWidget(parent)
    , m_view(new LoginView)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
}
