#include "viz/FinVideoItem.h"

#include "draw/Theme.h"
#include "viz/LeftVideoFace.h"
#include "viz/RightBar.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>
#include <QVBoxLayout>
#include <cmath>

namespace {
constexpr int LEADING_INSET = 16;
constexpr int SPACING = 8;
constexpr qreal RADIUS = 2;

// The box behind both sides; it only paints the card's background.
class CardBox : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), RADIUS, RADIUS);
        painter.fillPath(shape, Theme::windowBackground());
    }
};
} // namespace

FinVideoItem::FinVideoItem(
    const QString& videoPath, double aspectRatio, QWidget* parent, QRandomGenerator* captionRandom)
    : QWidget(parent)
    , m_videoPath(videoPath)
    , m_aspectRatio(aspectRatio)
    , m_caption(new QLabel(this))
    , m_box(new CardBox(this))
    , m_left(new LeftVideoFace(videoPath, m_box))
    , m_right(new RightBar(videoPath, m_box))
{
    // The caption is drawn once per card: redraws and updates of the conversation keep it.
    const QStringList& captions = messages();
    QRandomGenerator* random = captionRandom ? captionRandom : QRandomGenerator::global();
    m_caption->setText(captions[random->bounded(static_cast<int>(captions.size()))]);
    m_caption->setTextFormat(Qt::PlainText);
    m_caption->setFont(Theme::font(14));
    updateCaptionColour();

    const int left = leftBarWidth(m_aspectRatio);
    m_box->setFixedSize(left + rightBarWidth, boxHeight);
    m_box->setCursor(Qt::PointingHandCursor);
    m_left->setGeometry(0, 0, left, boxHeight);
    m_right->setGeometry(left, 0, rightBarWidth, boxHeight);
    const QRectF box(0, 0, left + rightBarWidth, boxHeight);
    m_left->setClipShape(box, RADIUS);
    m_right->setClipShape(box.translated(-left, 0), RADIUS);

    // The caption and the box both sit 16 points in from the leading edge.
    m_caption->setContentsMargins(LEADING_INSET, 0, 0, 0);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(SPACING);
    layout->addWidget(m_caption);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(LEADING_INSET, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(m_box);
    row->addStretch(1);
    layout->addLayout(row);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void FinVideoItem::updateCaptionColour()
{
    QPalette palette = m_caption->palette();
    palette.setColor(QPalette::WindowText, Theme::primary());
    m_caption->setPalette(palette);
}

void FinVideoItem::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The appearance changed: the caption takes the primary colour of the new one.
    if (event->type() == QEvent::ApplicationPaletteChange || event->type() == QEvent::PaletteChange)
        updateCaptionColour();
}

QString FinVideoItem::caption() const
{
    return m_caption->text();
}

void FinVideoItem::setCaption(const QString& caption)
{
    m_caption->setText(caption);
}

QRect FinVideoItem::boxGeometry() const
{
    return m_box->geometry();
}

const QStringList& FinVideoItem::messages()
{
    static const QStringList list {
        QStringLiteral("视频文件已完成「粗剪」，请查看"),
        QStringLiteral("🎬 视频粗剪已完成，请检查效果"),
        QStringLiteral("✨ 视频剪辑完成"),
        QStringLiteral("📝 视频已处理完成，如果需要修改，我很乐意继续帮助。"),
        QStringLiteral("🎥 视频粗剪版本已生成，请查看效果"),
        QStringLiteral("💫 视频已剪辑，请您查阅使用"),
    };
    return list;
}

int FinVideoItem::leftBarWidth(double aspectRatio)
{
    if (std::isnan(aspectRatio) || aspectRatio <= 0)
        return 160;
    if (aspectRatio < 1)
        return 100;
    return 220;
}

void FinVideoItem::mousePressEvent(QMouseEvent* event)
{
    m_pressed = event->button() == Qt::LeftButton && m_box->geometry().contains(event->position().toPoint());
    event->setAccepted(m_pressed);
}

void FinVideoItem::mouseReleaseEvent(QMouseEvent* event)
{
    const bool tapped = m_pressed && event->button() == Qt::LeftButton
        && m_box->geometry().contains(event->position().toPoint());
    m_pressed = false;
    if (tapped)
        emit playRequested(m_videoPath);
}
