#include "viz/VideoThumbnailView.h"

#include "draw/Theme.h"
#include "viz/VIZKit.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace {
// The symbol's own proportions (a camera body with its lens).
constexpr qreal SYMBOL_ASPECT = 1.5;
} // namespace

VideoThumbnailView::VideoThumbnailView(const QString& path, StillCache& stills, QWidget* parent)
    : QWidget(parent)
    , m_path(path)
    , m_stills(stills)
{
    m_picture.setSource(VIZKit::Thumbnail::cached(m_stills, path));
}

qreal VideoThumbnailView::aspectRatioOf(const QImage& still)
{
    if (still.isNull() || still.height() == 0)
        return SYMBOL_ASPECT;
    return qreal(still.width()) / still.height();
}

void VideoThumbnailView::setCornerRadius(qreal radius)
{
    m_cornerRadius = radius;
    update();
}

void VideoThumbnailView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A still made before (by this view or another) is shown at once; otherwise it is asked for.
    if (!m_picture.isNull())
        return;
    VIZKit::Thumbnail::generate(m_stills, m_path, this, [this](const QImage& image) {
        m_picture.setSource(image);
        update();
        emit thumbnailChanged();
    });
}

void VideoThumbnailView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area = rect();
    if (m_cornerRadius > 0) {
        QPainterPath shape;
        shape.addRoundedRect(area, m_cornerRadius, m_cornerRadius);
        painter.setClipPath(shape);
    }
    if (!m_picture.isNull()) {
        m_picture.draw(painter, area, devicePixelRatioF());
        return;
    }
    QSizeF symbol(area.width(), area.width() / SYMBOL_ASPECT);
    symbol = symbol.scaled(area.size(), Qt::KeepAspectRatio);
    const int side = static_cast<int>(std::min(symbol.width(), symbol.height() * SYMBOL_ASPECT));
    if (side <= 0)
        return;
    // The icon is drawn on a square canvas: fit the square to the symbol's width.
    const QPixmap icon = Theme::icon(QStringLiteral("video_fill"), Theme::gray(), QSize(side, side));
    painter.drawPixmap(QPointF(area.center().x() - side / 2.0, area.center().y() - side / 2.0), icon);
}
