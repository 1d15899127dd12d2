#include "draw/PlainFill.h"

#include <QPainter>
#include <algorithm>

void PlainFill::fill(QPainter& painter, const QRegion& region, const QColor& colour)
{
    // Bands in device pixels: a painter on a denser screen covers more lines a point.
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatio() : 1.0;
    const int band = std::max(1, static_cast<int>(BAND / (ratio > 0 ? ratio : 1.0)));
    for (const QRect& part : region) {
        for (int top = part.top(); top <= part.bottom(); top += band)
            painter.fillRect(
                QRect(part.left(), top, part.width(), std::min(band, part.bottom() + 1 - top)), colour);
    }
}
