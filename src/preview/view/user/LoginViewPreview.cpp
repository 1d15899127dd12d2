/*
 * Wraps the app's sign-in view, built on the owner's shared login view model, in a margin-free
 * layout that fills this screen.
 */
#include "preview/view/user/LoginViewPreview.h"

#include "view/user/LoginView.h"
#include "viewmodel/AppOwner.h"

#include <QVBoxLayout>

LoginViewPreview::LoginViewPreview(AppOwner& owner, QWidget* parent)
    : QWidget(parent)
    , m_view(new LoginView(owner.viewModels().loginViewModel()))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
}
