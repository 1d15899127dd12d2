/*
 * Stacks one hidden text box per sample text in a scrolling column, each with its own
 * AgentManager, and reveals the boxes on timers each time the screen is shown. showEvent stamps
 * the showing with the Epoch and schedules reveal(1) and reveal(2). reveal sets how many boxes are
 * visible and starts the matching manager typing its text. Boxes, managers and texts() share
 * indices, so reveal(n) works on entry n−1 of each.
 */
#include "preview/viz/AgentMsgInfoBoxPreview.h"

#include "library/Pace.h"
#include "preview/PreviewEnvironment.h"
#include "viewmodel/conversation/AgentManager.h"
#include "viz/AgentMsgInfoBox.h"

#include <QScrollArea>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace {
constexpr int DEFAULT_INSET = 16;
constexpr double TYPING_TIME = 0.3;
} // namespace

AgentMsgInfoBoxPreview::AgentMsgInfoBoxPreview(QWidget* parent)
    : QWidget(parent)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setMaximumHeight(1200);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setSpacing(20);
    column->setContentsMargins(DEFAULT_INSET, DEFAULT_INSET, DEFAULT_INSET, DEFAULT_INSET);
    for (const QString& text : texts()) {
        // One manager per text, kept at the same index as its box so reveal can find both by
        // position.
        auto manager = std::make_shared<AgentManager>();
        auto* box = new AgentMsgInfoBox(text, manager);
        // Hidden until its reveal step, so the column starts empty.
        box->hide();
        column->addWidget(box);
        m_managers.append(manager);
        m_boxes.append(box);
    }
    column->addStretch();
    scroll->setWidget(content);
    outer->addWidget(scroll);
}

AgentMsgInfoBoxPreview::~AgentMsgInfoBoxPreview() = default;

const QStringList& AgentMsgInfoBoxPreview::texts()
{
    static const QStringList samples {
        QStringLiteral("好的，我来帮你整理这些素材。"),
        QStringLiteral("接下来我会按这些步骤处理：\n"
                       "- 读取全部视频和图片\n"
                       "- 为每个素材取样\n"
                       "  - 视频按时长取多帧\n"
                       "  - 图片取一帧\n"
                       "- 描述每一帧的内容\n"
                       "1. 挑选合适的片段\n"
                       "2. 排好顺序，生成粗剪"),
    };
    return samples;
}

void AgentMsgInfoBoxPreview::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Only shows that Qt makes itself restart the schedule; a window system re-exposing the window
    // does not.
    if (event->spontaneous())
        return;
    // Advancing first makes the stamps held by an earlier showing's timers stale, so their reveal
    // steps do nothing.
    m_showings.advance();
    const Epoch::Stamp showing = m_showings.stamp();
    QTimer::singleShot(Pace::ms(0.5), this, [this, showing] {
        if (showing.isCurrent())
            reveal(1);
    });
    QTimer::singleShot(Pace::ms(1.5), this, [this, showing] {
        if (showing.isCurrent())
            reveal(2);
    });
}

void AgentMsgInfoBoxPreview::reveal(int index)
{
    m_currentMessageIndex = index;
    // Box i is visible when i < index: reveal(1) shows box 0 and hides box 1, and reveal(2) shows
    // both.
    for (int i = 0; i < m_boxes.size(); ++i)
        m_boxes.at(i)->setVisible(m_currentMessageIndex > i);
    m_managers.at(index - 1)->startPrinting(texts().at(index - 1), TYPING_TIME);
}
