#pragma once

#include <QRect>
#include <QSize>
#include <QSizeF>

// Where a picture goes on a canvas: scaled to fit whole (a picture relatively wider than the
// canvas fills its width, any other its height), each side rounded to an even number of pixels
// (halves away from zero), and centred. Photos and videos are placed by the same rule.
class FitGeometry {
public:
    FitGeometry() = delete;

    // `picture` is the upright picture's size; a degenerate size is placed as a square.
    static QRect fitRect(QSizeF picture, QSize canvas);
};
