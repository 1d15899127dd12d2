#pragma once

#include <QImage>
#include <QPointF>
#include <QRectF>

class QPainter;

// A picture drawn at the size it is shown. The source is scaled (smoothly) once for the area it
// fills and the screen's pixel density, and then drawn pixel for pixel at every paint: scaling
// while painting is slow and hands each draw to Qt's thread pool. A new source, area, density or
// way of fitting scales it again.
class ScaledPicture {
public:
    // How the picture takes its area: all of it shown (`Qt::KeepAspectRatio`, centred) or the area
    // filled and what overflows cut (`Qt::KeepAspectRatioByExpanding`, centred).
    explicit ScaledPicture(Qt::AspectRatioMode mode = Qt::KeepAspectRatio);

    const QImage& source() const { return m_source; }
    void setSource(const QImage& source);
    bool isNull() const { return m_source.isNull(); }

    // Draws the picture into `area` (in `painter`'s coordinates) at `devicePixelRatio` pixels a
    // point.
    void draw(QPainter& painter, const QRectF& area, qreal devicePixelRatio);

    // How many times the source was scaled so far.
    int scaleCount() const { return m_scaleCount; }

private:
    Qt::AspectRatioMode m_mode;
    QImage m_source;
    QImage m_scaled;
    QSizeF m_area;
    qreal m_ratio = 0;
    // Where the scaled picture sits in the area.
    QPointF m_offset;
    int m_scaleCount = 0;
};
