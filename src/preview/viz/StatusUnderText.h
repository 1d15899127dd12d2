#pragma once

#include <QWidget>

class AgentMsgInfoBox;
class AgentStatusBox;

// An assistant text box over a status strip, both at the top. The text box takes the width it is
// given; the strip keeps its own 550 points whatever that width and is not part of the layout,
// so in a narrower column it runs past the column's edge (where it is blank) instead of widening
// the column and pushing the text past its inset. At least as tall as the strip.
class StatusUnderText : public QWidget {
    Q_OBJECT
public:
    // Takes both.
    StatusUnderText(AgentStatusBox* strip, AgentMsgInfoBox* text, QWidget* parent = nullptr);

    AgentStatusBox* strip() const { return m_strip; }
    AgentMsgInfoBox* text() const { return m_text; }

private:
    AgentStatusBox* m_strip;
    AgentMsgInfoBox* m_text;
};
