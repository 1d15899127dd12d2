/*
 * Lays out two request boxes centred in a padded column, one with a short text and one with a long
 * text, over a translucent grey ground painted by paintEvent.
 */
#include "preview/viz/RequestBoxPreview.h"

#include "draw/Theme.h"
#include "viz/RequestBox.h"

#include <QPainter>
#include <QVBoxLayout>

namespace {
constexpr int DEFAULT_INSET = 16;
constexpr double GROUND_OPACITY = 0.2;
} // namespace

RequestBoxPreview::RequestBoxPreview(QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setSpacing(20);
    column->setContentsMargins(DEFAULT_INSET, DEFAULT_INSET, DEFAULT_INSET, DEFAULT_INSET);
    // One sentence repeated twice, so the text runs past two lines.
    const QString longText = QStringLiteral("这是一个多行文本的请求示例，这里会显示两行文本内容，用于"
                                            "测试多行文本的显示效果。")
                                 .repeated(2);
    m_boxes.append(new RequestBox(QStringLiteral("REQ-001"), QStringLiteral("这是一个单行文本的请求示例")));
    m_boxes.append(new RequestBox(QStringLiteral("REQ-002"), longText));
    for (RequestBox* box : std::as_const(m_boxes))
        column->addWidget(box, 0, Qt::AlignHCenter);
}

void RequestBoxPreview::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QColor ground = Theme::gray();
    // The theme grey is drawn at alpha 0.2 across the whole widget, and the children paint after
    // it.
    ground.setAlphaF(GROUND_OPACITY);
    painter.fillRect(rect(), ground);
}
