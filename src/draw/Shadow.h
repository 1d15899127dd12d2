#pragma once

#include <QColor>
#include <QPointF>

class QWidget;

// The soft drop shadows of the dark screens, drawn by the toolkit under a widget's opaque pixels.
class Shadow {
public:
    Shadow() = delete;

    // color carries the shadow's opacity; blur is the design's blur radius in logical pixels.
    static void apply(QWidget* widget, QColor color, qreal blur, QPointF offset);
};
