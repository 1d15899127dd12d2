/*
 * Computes a centred, aspect-fitted rectangle with even sides for a picture on a canvas.
 */
#include "media/fit/FitGeometry.h"

#include <algorithm>
#include <cmath>

namespace {
int evenPixels(double length, int limit)
{
    // Rounds to the nearest even number: 1081 / 2 = 540.5 rounds to 541, giving 1082. The clamp
    // then keeps it between 2 and the canvas side.
    const int even = 2 * static_cast<int>(std::round(length / 2.0));
    return std::clamp(even, 2, limit);
}
} // namespace

QRect FitGeometry::fitRect(QSizeF picture, QSize canvas)
{
    const double canvasAspect = static_cast<double>(canvas.width()) / canvas.height();
    double pictureAspect = picture.width() / picture.height();
    if (!std::isfinite(pictureAspect) || pictureAspect <= 0.0)
        pictureAspect = 1.0;
    double width = canvas.height() * pictureAspect;
    double height = canvas.height();
    // A relatively wider picture fills the width. For example, 16:9 on a 1080 × 1080 canvas gives
    // a height of 607.5, which rounds to 608.
    if (canvasAspect < pictureAspect) {
        width = canvas.width();
        height = canvas.width() / pictureAspect;
    }
    const int w = evenPixels(width, canvas.width());
    const int h = evenPixels(height, canvas.height());
    return QRect((canvas.width() - w) / 2, (canvas.height() - h) / 2, w, h);
}
