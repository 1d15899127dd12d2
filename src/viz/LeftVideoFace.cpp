#include "viz/LeftVideoFace.h"

#include "draw/Theme.h"
#include "viz/VIZKit.h"

#include <QPainter>
#include <QPainterPath>

namespace {
// A large-title symbol is about 26 points high.
constexpr int SYMBOL_SIZE = 30;
} // namespace

LeftVideoFace::LeftVideoFace(const QString& videoPath, StillCache& stills, QWidget* parent)
    : QWidget(parent)
    , m_videoPath(videoPath)
    , m_stills(stills)
{
    m_picture.setSource(VIZKit::Thumbnail::cached(m_stills, videoPath));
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
    if (!m_picture.isNull())
        return;
    VIZKit::Thumbnail::generate(m_stills, m_videoPath, this, [this](const QImage& image) {
        m_picture.setSource(image);
        update();
        emit thumbnailChanged();
    });
}

void LeftVideoFace::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipPath(m_clip.path(QRectF(rect())));
    const QRectF area = rect();
    if (!m_picture.isNull()) {
        // Fill the side, cutting what overflows.
        m_picture.draw(painter, area, devicePixelRatioF());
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
