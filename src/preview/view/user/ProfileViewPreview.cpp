#include "preview/view/user/ProfileViewPreview.h"

#include "view/common/PresentedFlag.h"
#include "view/user/ProfileView.h"
#include "viewmodel/AppOwner.h"

#include <QVBoxLayout>

ProfileViewPreview::ProfileViewPreview(AppOwner& owner, QWidget* parent)
    : QWidget(parent)
    , m_isPresented(new PresentedFlag(this))
{
    m_isPresented->set(true);
    // A constant flag: whatever the sheet writes, it reads true again (queued, so
    // the sheet's own reaction to its write has run first).
    connect(
        m_isPresented, &PresentedFlag::changed, this,
        [this](bool value) {
            if (!value)
                m_isPresented->set(true);
        },
        Qt::QueuedConnection);
    m_view = new ProfileView(*m_isPresented, owner.viewModels().profileViewModel());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
}
