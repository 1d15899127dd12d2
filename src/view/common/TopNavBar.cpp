/*
 * Lays out one or two auto-raised tool buttons after a stretch, so they sit at the trailing edge,
 * each followed by an 8-pixel gap. Each button stores its icon name in a dynamic property, so
 * tint() can rebuild every icon in the primary colour from that name alone. tint() runs once after
 * construction and again on each palette change. The home button forwards to the stored callback;
 * the profile button only sets the shared flag to true.
 */
#include "view/common/TopNavBar.h"

#include "draw/Theme.h"
#include "view/common/PresentedFlag.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QToolButton>

namespace {
constexpr int ICON = 24;
// The toolkit's usual gap after a bare icon button.
constexpr int TRAILING_PADDING = 8;
// The dynamic property under which makeButton stores a button's symbol name for tint() to read
// back.
const char* const SYMBOL = "_symbol";
} // namespace

TopNavBar::TopNavBar(PresentedFlag& isProfileViewPresented, std::function<void()> onHomeButtonTap,
    bool showHomeButton, QWidget* parent)
    : QWidget(parent)
    , m_isProfileViewPresented(isProfileViewPresented)
    , m_onHomeButtonTap(std::move(onHomeButtonTap))
{
    auto* layout = new QHBoxLayout(this);
    layout->setSpacing(4);
    layout->setContentsMargins(0, 16, 0, 8);
    layout->addStretch(1);
    if (showHomeButton) {
        m_homeButton = makeButton(QStringLiteral("house.fill"));
        connect(m_homeButton, &QToolButton::clicked, this, [this] {
            // An empty callback, the default, makes the press do nothing.
            if (m_onHomeButtonTap)
                m_onHomeButtonTap();
        });
        layout->addWidget(m_homeButton);
        layout->addSpacing(TRAILING_PADDING);
    }
    m_profileButton = makeButton(QStringLiteral("person.circle.fill"));
    // Only ever raises the flag: closing the sheet is the screen's business.
    connect(m_profileButton, &QToolButton::clicked, this, [this] { m_isProfileViewPresented.set(true); });
    layout->addWidget(m_profileButton);
    layout->addSpacing(TRAILING_PADDING);
    tint();
}

QToolButton* TopNavBar::makeButton(const QString& symbol)
{
    // Parented to the bar, so the bar deletes it.
    auto* button = new QToolButton(this);
    button->setProperty(SYMBOL, symbol);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setIconSize(QSize(ICON, ICON));
    // The style sheet removes the frame, background and padding, so only the 24-pixel icon shows.
    button->setStyleSheet(
        QStringLiteral("QToolButton { border: none; background: transparent; padding: 0; }"));
    return button;
}

void TopNavBar::tint()
{
    // m_homeButton stays null when showHomeButton was false; the check skips it.
    for (QToolButton* button : { m_homeButton, m_profileButton }) {
        if (button) {
            button->setIcon(
                QIcon(Theme::icon(button->property(SYMBOL).toString(), Theme::primary(), QSize(ICON, ICON))));
        }
    }
}

void TopNavBar::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The primary colour follows the light or dark appearance.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange)
        tint();
}
