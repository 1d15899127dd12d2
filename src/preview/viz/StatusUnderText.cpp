/*
 * Reparents the strip and the text box into one widget: the text box sits in a top-aligned layout,
 * and the strip sits at the origin outside that layout.
 */
#include "preview/viz/StatusUnderText.h"

#include "viz/AgentMsgInfoBox.h"
#include "viz/AgentStatusBox.h"

#include <QVBoxLayout>

StatusUnderText::StatusUnderText(AgentStatusBox* strip, AgentMsgInfoBox* text, QWidget* parent)
    : QWidget(parent)
    , m_strip(strip)
    , m_text(text)
{
    m_strip->setParent(this);
    m_strip->move(0, 0);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_text);
    layout->addStretch(1);
    // The minimum height is taken from the strip's height at construction.
    setMinimumHeight(m_strip->height());
    // Drawn over the strip.
    m_text->raise();
}
