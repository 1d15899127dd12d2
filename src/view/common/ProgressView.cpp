/*
 * Animates a spinner by advancing an angle on a timer and repainting a quarter arc over a faint
 * full circle at that angle. The timer runs only between showEvent and hideEvent, so a hidden
 * spinner does not repaint.
 */
#include "view/common/ProgressView.h"

#include <QPainter>

namespace {
constexpr int DIAMETER = 28;
constexpr int STEP_DEGREES = 30;
constexpr int FRAME_MS = 80;
} // namespace

ProgressView::ProgressView(QWidget* parent)
    : QWidget(parent)
{
    m_timer.setInterval(FRAME_MS);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        // Twelve steps of 30 degrees make one turn, which takes 960 ms at 80 ms per frame.
        m_angle = (m_angle + STEP_DEGREES) % 360;
        update();
    });
}

void ProgressView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The 28-pixel circle is centred; in the 32 by 32 hinted size it starts at (2, 2).
    const QRectF circle((width() - DIAMETER) / 2.0, (height() - DIAMETER) / 2.0, DIAMETER, DIAMETER);
    QColor track = palette().color(QPalette::WindowText);
    track.setAlphaF(0.15);
    painter.setPen(QPen(track, 3));
    painter.drawEllipse(circle);
    painter.setPen(QPen(palette().color(QPalette::WindowText), 3, Qt::SolidLine, Qt::RoundCap));
    // Qt counts angles counter-clockwise in sixteenths of a degree: turn clockwise.
    painter.drawArc(circle, -m_angle * 16, 90 * 16);
}

void ProgressView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_timer.start();
}

void ProgressView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_timer.stop();
}
