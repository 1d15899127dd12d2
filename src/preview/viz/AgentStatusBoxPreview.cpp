/*
 * Builds a fixed 576 × 800 stage around one AgentManager that drives both the status strip and the
 * text box, with three buttons floating over the stage. A click starts the manager's animation
 * with that button's index. The manager's four change signals all run refresh, which copies
 * status, dot count, message visibility and the animating flag into the widgets. placeButtons
 * centres the button panel at construction and on every resize.
 */
#include "preview/viz/AgentStatusBoxPreview.h"

#include "preview/PreviewEnvironment.h"
#include "preview/viz/StatusUnderText.h"
#include "viewmodel/conversation/AgentManager.h"
#include "viz/AgentMsgInfoBox.h"
#include "viz/AgentStatusBox.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {
constexpr int STAGE_WIDTH = 576;
constexpr int STAGE_HEIGHT = 800;
constexpr int DEFAULT_INSET = 16;
constexpr int BUTTON_BOTTOM_INSET = 20;
} // namespace

AgentStatusBoxPreview::AgentStatusBoxPreview(QWidget* parent)
    : QWidget(parent)
    , m_agentManager(std::make_shared<AgentManager>())
{
    // The demonstration takes its randomness from the preview environment's shared generator.
    m_agentManager->setDemoRandom(&PreviewEnvironment::random());
    setFixedSize(STAGE_WIDTH, STAGE_HEIGHT);

    auto* stage = new QScrollArea(this);
    // Not in a layout: the scroll area is sized once to the fixed stage, and the button panel
    // floats over it.
    stage->setGeometry(rect());
    stage->setFrameShape(QFrame::NoFrame);
    stage->setWidgetResizable(true);
    stage->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setSpacing(20);
    column->setContentsMargins(DEFAULT_INSET, DEFAULT_INSET, DEFAULT_INSET, DEFAULT_INSET);
    // The text box lies over the status strip, both at the top.
    m_statusBox = new AgentStatusBox(m_agentManager->status(), m_agentManager->dotCount());
    m_infoBox = new AgentMsgInfoBox(m_agentManager->messageContent(), m_agentManager);
    column->addWidget(new StatusUnderText(m_statusBox, m_infoBox));
    column->addStretch();
    stage->setWidget(content);

    m_buttonPanel = new QWidget(this);
    auto* row = new QHBoxLayout(m_buttonPanel);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    // startAnimation receives index 0, 1 or 2, in the order of these labels.
    const QStringList labels { QStringLiteral("短文本"), QStringLiteral("中文本"), QStringLiteral("长文本") };
    for (int index = 0; index < labels.size(); ++index) {
        auto* button = new QPushButton(labels.at(index), m_buttonPanel);
        connect(
            button, &QPushButton::clicked, this, [this, index] { m_agentManager->startAnimation(index); });
        row->addWidget(button);
        m_buttons.append(button);
    }
    // The panel is a sibling of the stage, and raising it keeps it drawn above the scroll area.
    m_buttonPanel->raise();

    AgentManager* manager = m_agentManager.get();
    for (auto signal : { &AgentManager::statusChanged, &AgentManager::dotCountChanged,
             &AgentManager::showMessageChanged, &AgentManager::isAnimatingChanged })
        connect(manager, signal, this, &AgentStatusBoxPreview::refresh);
    // Run once so the widgets match the manager before any signal arrives.
    refresh();
    placeButtons();
}

AgentStatusBoxPreview::~AgentStatusBoxPreview() = default;

void AgentStatusBoxPreview::refresh()
{
    m_statusBox->setState(m_agentManager->status(), m_agentManager->dotCount());
    m_infoBox->setVisible(m_agentManager->showMessage());
    for (QPushButton* button : std::as_const(m_buttons))
        button->setEnabled(!m_agentManager->isAnimating());
}

void AgentStatusBoxPreview::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeButtons();
}

void AgentStatusBoxPreview::placeButtons()
{
    // Centred horizontally and 20 above the bottom edge: a 300 × 30 hint on the 576 × 800 stage
    // puts the panel at x = 138, y = 750.
    const QSize size = m_buttonPanel->sizeHint();
    m_buttonPanel->setGeometry((width() - size.width()) / 2, height() - BUTTON_BOTTOM_INSET - size.height(),
        size.width(), size.height());
}
