#include "preview/view/common/TopNavBarPreview.h"

#include "view/common/PresentedFlag.h"
#include "view/common/TopNavBar.h"

#include <QVBoxLayout>

TopNavBarPreview::TopNavBarPreview(QWidget* parent)
    : QWidget(parent)
    , m_isProfileViewPresented(new PresentedFlag(this))
{
    // A constant flag: whatever a bar writes, it reads false again (queued, so the bar's own
    // write has been announced first).
    connect(
        m_isProfileViewPresented, &PresentedFlag::changed, this,
        [this](bool value) {
            if (value)
                m_isProfileViewPresented->set(false);
        },
        Qt::QueuedConnection);
    auto* column = new QVBoxLayout(this);
    for (const bool showHomeButton : { true, false }) {
        auto* bar = new TopNavBar(
            *m_isProfileViewPresented, [] {}, showHomeButton);
        m_bars.append(bar);
        column->addWidget(bar);
    }
}
