#include "draw/Shadow.h"

#include <QGraphicsDropShadowEffect>
#include <QWidget>

void Shadow::apply(QWidget* widget, QColor color, qreal blur, QPointF offset)
{
    auto* effect = new QGraphicsDropShadowEffect(widget);
    effect->setColor(color);
    // Qt's radius spans the whole fade, the design's is closer to a Gaussian's spread.
    effect->setBlurRadius(blur * 2);
    effect->setOffset(offset);
    widget->setGraphicsEffect(effect);
}
