/*
 * Builds a finished-video card: a one-line caption over a rounded box that holds the picture side
 * and the facts side next to each other. The caption is drawn from the six messages once, in the
 * constructor, and `setCaption` can replace it. `captionHeight` and `heightFor` lay out a caption
 * with the same `captionLayout` that `CaptionLine` uses, so a height computed without a card
 * equals the card's own height. A click plays the movie only when both the press and the release
 * are left-button events inside the box.
 */
#include "viz/FinVideoItem.h"

#include "draw/Theme.h"
#include "viz/LeftVideoFace.h"
#include "viz/RightBar.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>
#include <QTextLayout>
#include <QVBoxLayout>
#include <cmath>
#include <memory>

namespace {
constexpr int LEADING_INSET = 16;
constexpr int SPACING = 8;
constexpr qreal RADIUS = 2;
constexpr qreal CAPTION_SIZE = 14;

// The caption laid out on its one line, kept with its shaped glyphs.
std::unique_ptr<QTextLayout> captionLayout(const QString& caption)
{
    // The caption font is CAPTION_SIZE; the layout cache is enabled so the shaped glyphs are kept
    // between draws.
    auto layout = std::make_unique<QTextLayout>(caption, Theme::font(CAPTION_SIZE));
    layout->setCacheEnabled(true);
    QTextOption option(Qt::AlignLeft);
    // NoWrap keeps even a long caption on a single line, so the widget's width comes from that
    // line's natural width.
    option.setWrapMode(QTextOption::NoWrap);
    layout->setTextOption(option);
    layout->beginLayout();
    QTextLine line = layout->createLine();
    // When no line is created, `lineHeight` and `sizeHint` both read 0 because they check
    // `lineCount()`.
    if (line.isValid())
        line.setPosition(QPointF(0, 0));
    layout->endLayout();
    return layout;
}

int lineHeight(const QTextLayout& layout)
{
    return layout.lineCount() > 0 ? static_cast<int>(std::ceil(layout.lineAt(0).height())) : 0;
}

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
        // The whole box becomes one path with corners of radius 2; anything outside that path is
        // not filled.
        shape.addRoundedRect(QRectF(rect()), RADIUS, RADIUS);
        painter.fillPath(shape, Theme::windowBackground());
    }
};
} // namespace

// The caption over the card, in the primary colour of the appearance, 16 points in from the
// leading edge. Its text is laid out once, not at every paint.
class CaptionLine : public QWidget {
public:
    explicit CaptionLine(QWidget* parent)
        : QWidget(parent)
    {
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }

    const QString& text() const { return m_text; }
    void setText(const QString& text)
    {
        // If the text is the same and already laid out, there is nothing to do; otherwise the
        // layout is dropped and the size is asked for again.
        if (text == m_text && m_layout)
            return;
        m_text = text;
        m_layout.reset(); // laid out when first measured or drawn
        // The parent layout then reads the new `sizeHint`, because a different caption has a
        // different width.
        updateGeometry();
        update();
    }

    QSize sizeHint() const override
    {
        const QTextLayout& layout = laidOut();
        const int width
            = layout.lineCount() > 0 ? static_cast<int>(std::ceil(layout.lineAt(0).naturalTextWidth())) : 0;
        // The width is the 16-point inset plus the rounded-up text width; text 120.3 wide gives 16
        // + 121 = 137.
        return { LEADING_INSET + width, lineHeight(layout) };
    }
    // Making the minimum equal to the hint stops the layout from squeezing the caption below its
    // one line.
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setPen(Theme::primary());
        laidOut().draw(&painter, QPointF(LEADING_INSET, 0));
    }
    void changeEvent(QEvent* event) override
    {
        QWidget::changeEvent(event);
        // The appearance changed: the text takes the primary colour of the new one.
        if (event->type() == QEvent::ApplicationPaletteChange || event->type() == QEvent::PaletteChange)
            update();
    }

private:
    const QTextLayout& laidOut() const
    {
        // The layout is built lazily. `mutable` lets the const `sizeHint` and the paint path fill
        // the cache.
        if (!m_layout)
            m_layout = captionLayout(m_text);
        return *m_layout;
    }

    QString m_text;
    mutable std::unique_ptr<QTextLayout> m_layout;
};

FinVideoItem::FinVideoItem(const QString& videoPath, double aspectRatio, StillCache& stills, QWidget* parent,
    QRandomGenerator* captionRandom)
    : QWidget(parent)
    , m_videoPath(videoPath)
    , m_aspectRatio(aspectRatio)
    , m_caption(new CaptionLine(this))
    , m_box(new CardBox(this))
    , m_left(new LeftVideoFace(videoPath, stills, m_box))
    , m_right(new RightBar(videoPath, stills, m_box))
{
    // The caption is drawn once per card: redraws and updates of the conversation keep it.
    m_caption->setText(drawCaption(captionRandom));

    // The picture side's width comes from the aspect ratio. A ratio of 1.78 gives 220, plus 80 for
    // the facts side, so the box is 300 by 160.
    const int left = leftBarWidth(m_aspectRatio);
    m_box->setFixedSize(left + rightBarWidth, boxHeight);
    m_box->setCursor(Qt::PointingHandCursor);
    m_left->setGeometry(0, 0, left, boxHeight);
    m_right->setGeometry(left, 0, rightBarWidth, boxHeight);
    const QRectF box(0, 0, left + rightBarWidth, boxHeight);
    // Both sides are clipped to the whole box in their own coordinates. The right side's box is
    // shifted left by the picture width, so only the outer corners of the card are rounded.
    m_left->setClipShape(box, RADIUS);
    m_right->setClipShape(box.translated(-left, 0), RADIUS);

    // The caption and the box both sit 16 points in from the leading edge.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // This 8-point gap between caption and box is the same SPACING that `heightFor` adds.
    layout->setSpacing(SPACING);
    layout->addWidget(m_caption);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(LEADING_INSET, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(m_box);
    // The stretch keeps the fixed-size box at the leading edge however wide the card is.
    row->addStretch(1);
    layout->addLayout(row);
    // The vertical policy is Fixed, so the card's height stays at what `heightFor` computes.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QString FinVideoItem::caption() const
{
    return m_caption->text();
}

void FinVideoItem::setCaption(const QString& caption)
{
    m_caption->setText(caption);
}

int FinVideoItem::captionHeight(const QString& caption)
{
    // A throwaway layout built the same way as CaptionLine's, so the measured height matches the
    // widget.
    return lineHeight(*captionLayout(caption));
}

int FinVideoItem::heightFor(const QString& caption)
{
    return captionHeight(caption) + SPACING + boxHeight;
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

QString FinVideoItem::drawCaption(QRandomGenerator* random)
{
    const QStringList& captions = messages();
    // A null generator falls back to Qt's global one.
    QRandomGenerator* from = random ? random : QRandomGenerator::global();
    // `bounded(6)` returns an index from 0 to 5, so every caption can be drawn.
    return captions[from->bounded(static_cast<int>(captions.size()))];
}

int FinVideoItem::leftBarWidth(double aspectRatio)
{
    // The explicit NaN check is needed because every comparison with NaN is false. Without it, NaN
    // would fall through both tests and get 220.
    if (std::isnan(aspectRatio) || aspectRatio <= 0)
        return 160;
    if (aspectRatio < 1)
        return 100;
    return 220;
}

void FinVideoItem::mousePressEvent(QMouseEvent* event)
{
    // A press is armed only by the left button inside the box. Presses on the caption are not
    // accepted and go on to the parent.
    m_pressed = event->button() == Qt::LeftButton && m_box->geometry().contains(event->position().toPoint());
    event->setAccepted(m_pressed);
}

void FinVideoItem::mouseReleaseEvent(QMouseEvent* event)
{
    // The release plays the movie only when the press was armed and the pointer is still inside
    // the box, so dragging out cancels the click.
    const bool tapped = m_pressed && event->button() == Qt::LeftButton
        && m_box->geometry().contains(event->position().toPoint());
    // The press is disarmed after every release, whatever button it was.
    m_pressed = false;
    if (tapped)
        emit playRequested(m_videoPath);
}
