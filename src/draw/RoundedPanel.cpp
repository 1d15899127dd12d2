/*
 * Paints the widget's whole rectangle as one antialiased rounded fill. The static fill does the
 * drawing, so other painters can use it and then clip to the outline it returns.
 */
#include "draw/RoundedPanel.h"

#include <QPainter>
#include <QPainterPath>

RoundedPanel::RoundedPanel(QColor color, qreal radius, QWidget* parent)
    : QWidget(parent)
    , m_color(color)
    , m_radius(radius)
{
}

void RoundedPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    fill(painter, rect(), m_radius, m_color);
}

QPainterPath RoundedPanel::fill(QPainter& painter, const QRectF& area, qreal radius, const QColor& color)
{
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(area, radius, radius);
    painter.fillPath(path, color);
    return path;
}
