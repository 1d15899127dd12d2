#pragma once

#include "library/Epoch.h"

#include <QList>
#include <QWidget>
#include <memory>

class AgentManager;
class AgentMsgInfoBox;

// Design-time screen of the assistant text box's typing effect: half a second
// after it comes on screen the first box appears and types a one-line sentence;
// a second later the second box appears and types a task list with bullets,
// sub-bullets and numbered lines. 576 × 800.
class AgentMsgInfoBoxPreview : public QWidget {
    Q_OBJECT
public:
    explicit AgentMsgInfoBoxPreview(QWidget* parent = nullptr);
    ~AgentMsgInfoBoxPreview() override;

    // How many boxes are shown: 0, 1 or 2.
    int currentMessageIndex() const { return m_currentMessageIndex; }
    AgentMsgInfoBox* box(int index) const { return m_boxes.value(index); }
    static const QStringList& texts();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void reveal(int index);

    int m_currentMessageIndex = 0;
    QList<std::shared_ptr<AgentManager>> m_managers;
    QList<AgentMsgInfoBox*> m_boxes;
    // A new showing starts the schedule over; steps of an earlier one are
    // dropped.
    Epoch m_showings;
};
