#include "viz/LeftVideoFace.h"

#include "draw/Theme.h"
#include "viz/VIZKit.h"

#include <QPainter>
#include <QPainterPath>

namespace {
// A large-title symbol is about 26 points high.
constexpr int SYMBOL_SIZE = 30;
} // namespace

LeftVideoFace::LeftVideoFace(const QString& videoPath, QWidget* parent)
    : QWidget(parent)
    , m_videoPath(videoPath)
    , m_thumbnail(VIZKit::Thumbnail::cached(videoPath))
{
}

void LeftVideoFace::setClipShape(const QRectF& box, qreal radius)
{
    m_clip.set(box, radius);
    update();
}

void LeftVideoFace::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A still made before (by this side or another view) is shown at once; otherwise it is asked
    // for.
    if (!m_thumbnail.isNull())
        return;
    VIZKit::Thumbnail::generate(m_videoPath, this, [this](const QImage& image) {
        m_thumbnail = image;
        update();
        emit thumbnailChanged();
    });
}

void LeftVideoFace::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setClipPath(m_clip.path(QRectF(rect())));
    const QRectF area = rect();
    if (!m_thumbnail.isNull()) {
        // Fill the side, cutting what overflows.
        const QSizeF shown = QSizeF(m_thumbnail.size()).scaled(area.size(), Qt::KeepAspectRatioByExpanding);
        painter.drawImage(
            QRectF(area.center() - QPointF(shown.width() / 2, shown.height() / 2), shown), m_thumbnail);
        return;
    }
    QColor fill = Theme::gray();
    fill.setAlphaF(0.3);
    painter.fillRect(area, fill);
    const QPixmap symbol
        = Theme::icon(QStringLiteral("film"), Theme::gray(), QSize(SYMBOL_SIZE, SYMBOL_SIZE));
    painter.drawPixmap(
        QPointF(area.center().x() - SYMBOL_SIZE / 2.0, area.center().y() - SYMBOL_SIZE / 2.0), symbol);
}
