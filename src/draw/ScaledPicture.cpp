/*
 * Keeps one smoothly scaled copy of the source, for the last area size and pixel ratio, and draws
 * it at whole device pixels. setSource drops the copy. draw rebuilds it only when the area size or
 * the ratio has changed, and counts each rebuild.
 */
#include "draw/ScaledPicture.h"

#include <QPainter>
#include <cmath>

ScaledPicture::ScaledPicture(Qt::AspectRatioMode mode)
    : m_mode(mode)
{
}

void ScaledPicture::setSource(const QImage& source)
{
    m_source = source;
    m_scaled = QImage();
    m_area = QSizeF();
}

void ScaledPicture::draw(QPainter& painter, const QRectF& area, qreal devicePixelRatio)
{
    if (m_source.isNull() || area.isEmpty())
        return;
    // A ratio of zero or less counts as 1.
    const qreal ratio = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    if (m_scaled.isNull() || area.size() != m_area || ratio != m_ratio) {
        m_area = area.size();
        m_ratio = ratio;
        const QSize pixels(static_cast<int>(std::lround(area.width() * ratio)),
            static_cast<int>(std::lround(area.height() * ratio)));
        // The whole picture in (fit) or around (fill) the area, in device pixels.
        QSize shown = m_source.size().scaled(pixels, m_mode);
        // At least one pixel each way, so a tiny area never yields an empty image.
        shown = shown.expandedTo(QSize(1, 1));
        QImage scaled = m_source.scaled(shown, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        ++m_scaleCount;
        if (m_mode == Qt::KeepAspectRatioByExpanding) {
            // Only what shows is kept.
            const QRect kept((shown.width() - pixels.width()) / 2, (shown.height() - pixels.height()) / 2,
                std::min(pixels.width(), shown.width()), std::min(pixels.height(), shown.height()));
            // Example: a 100x50 area with a square source scales it to 100x100, and the crop at
            // (0, 25) sized 100x50 keeps rows 25 to 74.
            scaled = scaled.copy(kept);
        }
        scaled.setDevicePixelRatio(ratio);
        // In fit mode the spare device pixels are split evenly (integer halves) and turned back
        // into logical units; in fill mode the cropped copy matches the area, so the offset is
        // zero.
        m_offset = QPointF(
            (pixels.width() - scaled.width()) / 2 / ratio, (pixels.height() - scaled.height()) / 2 / ratio);
        m_scaled = std::move(scaled);
    }
    // On whole device pixels, so the drawing is a copy of the pixels.
    const QPointF at = area.topLeft() + m_offset;
    // The position is rounded to whole device pixels, so the image is copied without resampling.
    // Example: x = 10.3 at ratio 2 gives 20.6, rounded to 21, drawn at 10.5.
    painter.drawImage(
        QPointF(std::round(at.x() * ratio) / ratio, std::round(at.y() * ratio) / ratio), m_scaled);
}
