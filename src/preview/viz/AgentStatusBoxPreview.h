#pragma once

#include <QList>
#include <QWidget>
#include <memory>

class AgentManager;
class AgentMsgInfoBox;
class AgentStatusBox;
class QPushButton;

// Design-time screen of the assistant status strip and text box: three buttons
// run the assistant's demonstration with its short, medium or long text; the
// strip shows the dots while it generates, the text box the typed text
// afterwards. 576 × 800, the buttons centred 20 above the bottom edge over the
// stage; they are disabled while a demonstration runs.
class AgentStatusBoxPreview : public QWidget {
    Q_OBJECT
public:
    explicit AgentStatusBoxPreview(QWidget* parent = nullptr);
    ~AgentStatusBoxPreview() override;

    AgentManager& agentManager() const { return *m_agentManager; }
    AgentStatusBox* statusBox() const { return m_statusBox; }
    AgentMsgInfoBox* infoBox() const { return m_infoBox; }
    // "短文本", "中文本", "长文本".
    const QList<QPushButton*>& buttons() const { return m_buttons; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void placeButtons();

    std::shared_ptr<AgentManager> m_agentManager;
    AgentStatusBox* m_statusBox;
    AgentMsgInfoBox* m_infoBox;
    QWidget* m_buttonPanel;
    QList<QPushButton*> m_buttons;
};
