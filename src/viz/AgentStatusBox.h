#pragma once

#include "viewmodel/conversation/AgentStatus.h"

#include <QVariantAnimation>
#include <QWidget>

// A one-line strip, 550 × 20 points, that reads "正在生成" and one to three dots while the
// assistant generates, and is blank (keeping its size) otherwise. A new dot count cross-fades the
// dots; the label stays still.
class AgentStatusBox : public QWidget {
    Q_OBJECT
public:
    AgentStatusBox(AgentStatus status, qint64 dotCount, QWidget* parent = nullptr);

    AgentStatus status() const { return m_status; }
    qint64 dotCount() const { return m_dotCount; }
    void setState(AgentStatus status, qint64 dotCount);

    // The number of dots for a counter: 1 to 3, the counter held within 0 to 2 first.
    static int dotsFor(qint64 dotCount);
    // What the strip reads: "正在生成" and the dots while generating, otherwise empty.
    QString text() const;

    QSize sizeHint() const override { return { 550, 20 }; }
    // The dots' cross-fade (its value is the eased progress, 0 to 1), for stepping it by hand.
    QVariantAnimation& fade() { return m_fade; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AgentStatus m_status;
    qint64 m_dotCount;
    int m_previousDots;
    QVariantAnimation m_fade;
};
